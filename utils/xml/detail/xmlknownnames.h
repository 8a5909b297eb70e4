// The loader's names policy over a load (CXmlElement::KnownNames): the names
// the load met, recognised where they stand in the text. Included by the
// loader alone (xmlelement.cpp), whose loop it is compiled into.
//
// Over UTF-8 five stores hold what the load learned of its names, and must
// agree:
//   - the sets (64 of eight ways, by the first two bytes: SetOf): a name of
//     one to kNotedBytes bytes with those bytes (`head`, `tail`) and its
//     masks. Each noted name is the store's string those bytes decode to,
//     lies in the set of its first two bytes, stands in its set once, and
//     its bytes are ended by the reader's scan (xmlread::ScanName) exactly
//     at its length, before '>' as before '=': a recognised name ends
//     where the reader's plain scan would end it;
//   - the one-byte names (`few_.ascii`, valid where `oneByte_` has the
//     byte's bit): the store's string of that one character;
//   - the let-go bitmap (`letGo_`): a set's bit is set only once it is full
//     and a new name went to the store's table (Keep), whose names the set
//     does not hold are looked up there from then on;
//   - the pointer-hash cache (`hashed_`, two ways of 64 sets by the name's
//     pointer: SixBitsOf): each name with xmlstr::Hash of its text, in the
//     set of its pointer;
//   - the open elements' words (`opened_`, `depth_` deep): a name of up to
//     seven bytes with the '>' after it in `word` under `mask`, a longer
//     one's first kNotedBytes bytes; at the end of a whole load none is
//     open.
// The sanitizer build checks all of them at the end of every load
// (TICKORA_XML_CHECKS, set by CMake with TICKORA_SANITIZE): see Check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/text/utf8decode.h"
#include "utils/xml/detail/xmlattributeindex.h"
#include "utils/xml/detail/xmlloadpieces.h"
#include "utils/xml/detail/xmlpadding.h"
#include "utils/xml/detail/xmlreader_inline.h"
#include "utils/xml/detail/xmlstore.h"
#include "utils/xml/xmlelement.h"
#include "utils/xml/xmlreader.h"

namespace pcutil {

// The names of a load where they stand in the text, for the reader: a name
// is recognised when the text at its position holds one of the names
// noted last with the same first two characters, and then a character
// that ends it; an end tag when it holds the name of the open element.
// Recognising a name costs one comparison of known length, where scanning
// it and looking it up cost a loop and a hash (and, in UTF-8, a decode).
// Both ends follow the reader's rule (xmlread::EndsName), and only names
// that the load accepted are noted, in which no character can end a name
// (an XML name holds no '/', '=' or '>'), so a recognised name ends
// exactly where the reader's own scan would end it.
// In a wide text the store keeps the noted names (CXmlStore::Starting); in
// UTF-8 they are kept here with their bytes, and a name is recognised by
// the very bytes it was read from, which decode to it wherever they stand.
template <class Char>
class CXmlElement::KnownNames {
 public:
  // The attributes go into the tree as they are read (TakeAttribute), not
  // into the reader's list, which the load empties once.
  static constexpr bool kListsAttributes = false;
  explicit KnownNames(CXmlStore *store) : store_(store) {
    if constexpr (kBytes) {
      // Aligned by hand: an over-aligned object on the stack would take
      // the loader's loop a register to address its frame.
      const uintptr_t at = reinterpret_cast<uintptr_t>(few_.noted);
      noted_ = reinterpret_cast<Noted *>((at + alignof(Noted) - 1) & ~uintptr_t{alignof(Noted) - 1});
      // Only the counts of filled ways are read before a way is filled,
      // so only they are cleared, not the sets.
      std::memset(few_.filled, 0, sizeof few_.filled);
      opened_ = few_.opened;
    }
  }

#ifdef TICKORA_XML_CHECKS
  ~KnownNames() {
    if (const char *broken = Check()) {
      std::fprintf(stderr, "XML loader: the known names disagree with the text: %s\n", broken);
      std::abort();
    }
  }
#endif
  KnownNames(const KnownNames &) = delete;
  KnownNames &operator=(const KnownNames &) = delete;

  const wchar_t *element = nullptr;  // the start tag's name, when recognised
  const CXmlNode *open = nullptr;    // the element an end tag should close; null for none
  bool closed = false;               // the last end tag was recognised as closing `open`

  const Char *StartName(const Char *p, const Char *limit) {
    size_t n = 0;
    auto ends = [](const Char *end) { return xmlread::EndsName<xmlread::NameOf::kElement>(end); };
    element = Find<false>(p, limit, n, ends);
    if constexpr (kBytes)
      if (!element) element = Learn(p, limit, n, ends);
    return element ? p + n : nullptr;
  }
  const Char *AttributeName(const Char *p, const Char *limit, const wchar_t *&known) {
    size_t n = 0;
    // Only right before '=': white space there goes through the reader's
    // scanner.
    auto ends = [](const Char *end) { return *end == '=' && xmlread::EndsName<xmlread::NameOf::kAttribute>(end); };
    known = Find<true>(p, limit, n, ends);
    if constexpr (kBytes)
      if (!known) known = Learn(p, limit, n, ends);
    return known ? p + n : nullptr;
  }
  const Char *EndName(const Char *p, const Char *limit) {
    closed = false;
    if (!open) return nullptr;
    if constexpr (kBytes) {
      // The bytes the open element's start tag was written with (names
      // longer than kNotedBytes go through the reader's scan); a short
      // name and the '>' after it in one word. A '>' found keeps the name
      // within the text, which ends with a NUL.
      const Opened &o = opened_[depth_ - 1];
      const size_t n = o.length;
      if (o.mask) {
        if ((Word(p) & o.mask) != o.word) return nullptr;
      } else if (n > kNotedBytes || static_cast<size_t>(limit - p) <= n || p[n] != '>' || !SameBytes(p, o.bytes, n)) {
        return nullptr;
      }
      closed = true;
      return p + n;
    } else {
      const wchar_t *name = open->GetValue();
      const size_t n = xmlstr::Length(name);
      if (static_cast<size_t>(limit - p) <= n || p[n] != '>' || !xmlstr::SameChars(p, name, n)) return nullptr;
      closed = true;
      return p + n;
    }
  }

  // The first invariant of the stores (at the top of this file) that does
  // not hold, or null. Slow: for the sanitizer build, after a load.
  const char *Check() const {
    for (size_t at = 0; at < kHashed && hashed_; ++at) {
      const Hashed &h = hashed_[at];
      if (!h.name) continue;
      if (SixBitsOf(h.name) != at / 2) return "a hashed name outside its pointer's set";
      if (h.hash != xmlstr::Hash(h.name, xmlstr::Length(h.name))) return "a hashed name with another name's hash";
    }
    if constexpr (kBytes) {
      if ((open == nullptr) != (depth_ == 0)) return "the open elements' words and the open element disagree";
      for (size_t d = 0; d < depth_; ++d) {
        const Opened &o = opened_[d];
        char bytes[kNotedBytes] = {};
        if (o.length < 8) {
          if (o.mask != kEndMasks[o.length].mask || (o.word & ~kEndMasks[o.length].name) != kEndMasks[o.length].end)
            return "an open element's word without its '>'";
          std::memcpy(bytes, &o.word, 8);
        } else if (o.mask) {
          return "a long open element's name with a word";
        } else {
          std::memcpy(bytes, o.bytes, kNotedBytes);
        }
        if (o.length <= kNotedBytes && !ScannedAlike(bytes, o.length))
          return "an open element's name the reader ends elsewhere";
      }
      for (unsigned c = 0; c < 128; ++c) {
        if (!(oneByte_[c >> 6] >> (c & 63) & 1)) continue;
        const wchar_t *name = few_.ascii[c];
        if (xmlstr::Length(name) != 1 || static_cast<unsigned>(name[0]) != c)
          return "a one-byte name that is not its byte";
      }
      for (size_t at = 0; at < kSets; ++at) {
        const size_t filled = few_.filled[at];
        if (filled > kWays) return "a set with more ways filled than it has";
        if ((letGo_ >> at & 1) && filled != kWays) return "a set that let a name go before it was full";
        const Noted *set = noted_ + at * kWays;
        for (size_t i = 0; i < filled; ++i) {
          const Noted &way = set[i];
          const size_t n = way.length;
          if (n < 1 || n > kNotedBytes) return "a noted name of a length the sets do not keep";
          for (size_t j = 0; j < i; ++j)
            if (set[j].name == way.name) return "a name noted twice in its set";
          if (way.headMask != (n < 8 ? kEndMasks[n].name : ~uint64_t{0}) || (way.head & ~way.headMask) ||
              way.assignedMask != (n < 8 ? kEndMasks[n].mask : ~uint64_t{0}) ||
              way.assigned != (n < 8 ? way.head | uint64_t{'='} << (8 * n) : way.head))
            return "a noted name whose masks disagree with its length";
          // Its bytes, padded as the reader's window is.
          char bytes[kNotedBytes + kUtf8PaddedRead] = {};
          std::memcpy(bytes, &way.head, 8);
          if (n > 8) std::memcpy(bytes + 8, way.tail, n - 8);
          if (n >= 2 && SetOf(bytes) != at) return "a noted name outside the set of its first two bytes";
          wchar_t decoded[kNotedBytes + kUtf8PaddedWrite];
          const size_t length = DecodeUtf8Padded(bytes, n, decoded);
          if (length != xmlstr::Length(way.name) || !xmlstr::SameChars(decoded, way.name, length))
            return "a noted name whose bytes decode to another name";
          if (!ScannedAlike(bytes, n)) return "a noted name the reader ends elsewhere";
        }
      }
    }
    return nullptr;
  }

  // `element`, whose start tag's name is the `length` units at `text`, is
  // now open; Close goes back to `parent` (null for the element loaded
  // into).
  void Open(const CXmlNode *element, const Char *text, size_t length) {
    open = element;
    if constexpr (kBytes) {
      if (depth_ == openedRoom_) MoreOpened();
      Opened &o = opened_[depth_++];
      o.length = length;
      if (length < 8) {
        o.mask = kEndMasks[length].mask;  // the name and '>'
        o.word = (Word(text) & kEndMasks[length].name) | kEndMasks[length].end;
      } else {
        o.mask = 0;
        std::memcpy(o.bytes, text, kNotedBytes);  // the window is readable that far
      }
    }
  }
  void Close(const CXmlNode *parent) {
    open = parent;
    if constexpr (kBytes) {
      --depth_;
    }
  }

  // The attributes of the start tag being read, made as the reader meets
  // them and chained here until the element is made (AttachTo). Reading
  // the tag again from its start voids them: they stay in the store,
  // uncounted and unlinked.
  void BeginTag() { tag_.count = 0; }
  void TakeAttribute(const CXmlReader &reader, const CXmlReader::Attribute<Char> &a);
  // Gives the tag's attributes to `list` (an element's new, empty list) and
  // counts them in `made`.
  void AttachTo(CXmlAttributeList &list, size_t &made) {
    if (!tag_.count) return;  // many elements have none
    CXmlAttributeList::Index *index = nullptr;
    if (tag_.count > CXmlAttributeList::kListed || (tag_.count > 1 && MayRepeat())) index = Settle();
    if (index) {
      index->first = tag_.first;
      index->last = tag_.last;
      index->count = tag_.count;
      list.bits_ = reinterpret_cast<uintptr_t>(index) | 1;
    } else {
      list.bits_ = reinterpret_cast<uintptr_t>(tag_.first);
    }
    made += tag_.count;
  }

  // xmlstr::Hash of a name of the load, kept for the names met last: an
  // element's long attribute list is indexed by its names' hashes, and the
  // same few names come again and again. Two ways per set, the last met
  // first, so that two names of one list rarely push each other out.
  size_t HashOf(const wchar_t *name) {
    static_assert(kHashed == 128, "64 sets of two");
    if (!hashed_) hashed_ = std::make_unique<Hashed[]>(kHashed);  // made by the first long list
    Hashed *set = hashed_.get() + SixBitsOf(name) * 2;
    if (set[0].name == name) return set[0].hash;
    if (set[1].name != name) set[1] = {name, xmlstr::Hash(name, xmlstr::Length(name))};
    std::swap(set[0], set[1]);
    return set[0].hash;
  }

  // The load's string for the name of a start tag or attribute that
  // StartName or AttributeName did not recognise (the `length` units at
  // `text`, where the reader's scan ended it), noted for recognition.
  // Throws XML_ERROR_PARSE_ELEMENT for a text that is not an XML name.
  // Over UTF-8, the noted names of two bytes and more are the load's table
  // (the store's is not asked): a name not among them in its set is new,
  // unless the set has let names go to the store's table.
  const wchar_t *Intern(const Char *text, size_t length);

  // `name`, just found by the store for the `length` units at `text`, for
  // later recognition.
  void Note(const wchar_t *name, const Char *text, size_t length) {
    // A name of one byte is found by the byte after it too, which the
    // window holds; the store finds wide names by their first two
    // characters.
    // Every name noted was accepted as an XML name (Intern), and an XML
    // name holds none of the characters that end one ('/', '=', '>'): no
    // character inside it can end it before its end.
    if (length < (kBytes ? 1 : 2)) return;
    if constexpr (kBytes) {
      if (length <= kNotedBytes) NoteIn(SetOf(text), name, text, length);
    } else {
      store_->NoteStart(name);
    }
  }
  // The same in set `at`, SetOf(text) (UTF-8, a name of 1 to kNotedBytes
  // bytes).
  void NoteIn(size_t at, const wchar_t *name, const Char *text, size_t length) {
    if constexpr (kBytes) {
      Noted *set = noted_ + at * kWays;
      unsigned char &filled = few_.filled[at];
      // A name of one byte comes here again when the byte after it did
      // not let it be recognised (a longer one only when its set does not
      // hold it, Intern): a set keeps a name once.
      if (length == 1)
        for (size_t i = 0; i < filled; ++i)
          if (set[i].name == name) return;
      if (filled == kWays) {
        // A full set keeps its names (they stay found where they stand);
        // the store's table keeps this one, and is asked for the set's
        // names it does not hold from now on. A name that came from the
        // table, once the set let one go, is there already.
        if (!(letGo_ >> at & 1)) LetGo(name, at);
        return;
      }
      Noted &first = set[filled++];
      first.name = name;
      first.length = static_cast<uint32_t>(length);
      // The window is readable beyond the name: the bytes after the first
      // eight are copied whole (only `length` - 8 of them are compared),
      // and the first eight are read in one word and masked.
      std::memcpy(first.tail, text + 8, sizeof first.tail);
      first.headMask = length < 8 ? kEndMasks[length].name : ~uint64_t{0};
      first.head = Word(text) & first.headMask;
      first.assignedMask = length < 8 ? kEndMasks[length].mask : ~uint64_t{0};
      first.assigned = length < 8 ? first.head | uint64_t{'='} << (8 * length) : first.head;
    }
  }

 private:
  static constexpr bool kBytes = sizeof(Char) == 1;
  // UTF-8: sets of names by their first two bytes, with their bytes, filled
  // in the order noted and never emptied. Eight ways, as names often share
  // their first two bytes (a1, a10, a11..., col1, col2...), and a name a
  // set has no way for goes the long way each time it comes. 64 sets,
  // whatever the document's size: the sets are the UTF-8 load's name
  // table, and a small document's names should fit without letting any go
  // to the store's; a set's count of filled ways is all that is cleared.
  static constexpr unsigned kSetBits = 6;
  static constexpr size_t kSets = size_t{1} << kSetBits;
  static constexpr size_t kWays = 8;
  static constexpr size_t kNotedBytes = xmlpad::kNotedRead;
  static_assert(kNotedBytes <= xmlpad::kWindowRoom, "a noted name's bytes read whole from its start");
  struct alignas(64) Noted {  // a power of two: a slot's address is a shift
    const wchar_t *name;
    uint64_t head, headMask;  // the first eight bytes (fewer: the rest masked out)
    // A name of up to seven bytes with the '=' after it, as an attribute's
    // name mostly stands; a longer one's first eight bytes.
    uint64_t assigned, assignedMask;
    uint32_t length;
    char tail[kNotedBytes - 8];  // the bytes beyond the first eight
  };
  // The first name set `at` has no way for: the store's table keeps it.
  // Out of line: rare, and a call.
  [[gnu::noinline]] void LetGo(const wchar_t *name, size_t at) {
    store_->Keep(name);
    letGo_ |= uint64_t{1} << at;
  }
  // The start tags' names of the open elements, innermost last (UTF-8).
  struct Opened {
    size_t length;            // beyond kNotedBytes: recognised by the reader's scan
    uint64_t word, mask;      // a name of up to seven bytes and '>'; mask 0: longer
    char bytes[kNotedBytes];  // a longer name
  };
  // The open elements' names, innermost last: in few_ while the nesting
  // is shallow, then in a larger array on the heap.
  static constexpr size_t kFewOpened = 16;
  Opened *opened_ = nullptr;
  size_t depth_ = 0, openedRoom_ = kFewOpened;
  std::unique_ptr<Opened[]> deeperOpened_;
  [[gnu::noinline]] void MoreOpened() {
    auto more = std::make_unique<Opened[]>(2 * openedRoom_);
    std::copy(opened_, opened_ + depth_, more.get());
    opened_ = more.get();
    deeperOpened_ = std::move(more);
    openedRoom_ *= 2;
  }
  // The sets and the first open names, where the loader keeps them
  // (UTF-8 only).
  struct Few {
    unsigned char noted[kSets * kWays * sizeof(Noted) + alignof(Noted) - 1];
    unsigned char filled[kSets];  // each set's ways in use, from its first
    Opened opened[kFewOpened];
    const wchar_t *ascii[128];  // the names of one ASCII byte, once oneByte_ has their bit
  };
  struct None {};
  // For a name of 0 to 7 bytes: the masks of its bytes (a noted name's
  // head too) and of them with the '>' after them, and that '>' in place.
  struct EndMask {
    uint64_t name, mask, end;
  };
  static constexpr EndMask kEndMasks[8] = {
      {0, 0xFF, '>'},
      {0xFF, 0xFFFF, uint64_t{'>'} << 8},
      {0xFFFF, 0xFFFFFF, uint64_t{'>'} << 16},
      {0xFFFFFF, 0xFFFFFFFF, uint64_t{'>'} << 24},
      {0xFFFFFFFF, 0xFFFFFFFFFF, uint64_t{'>'} << 32},
      {0xFFFFFFFFFF, 0xFFFFFFFFFFFF, uint64_t{'>'} << 40},
      {0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, uint64_t{'>'} << 48},
      {0xFFFFFFFFFFFFFF, ~uint64_t{0}, uint64_t{'>'} << 56},
  };
  // Whether the reader's own scan ends the `n` bytes at `name` (at most
  // kNotedBytes) at their end, both as a start tag's name before '>' and
  // as an attribute's before '=' (Check).
  static bool ScannedAlike(const char *name, size_t n) {
    char text[kNotedBytes + 1 + kUtf8PaddedRead] = {};  // padded as the window is
    std::memcpy(text, name, n);
    text[n] = '>';
    if (xmlread::ScanName<xmlread::NameOf::kElement>(static_cast<const char *>(text)) != text + n) return false;
    text[n] = '=';
    return xmlread::ScanName<xmlread::NameOf::kAttribute>(static_cast<const char *>(text)) == text + n;
  }
  // Equal when the `n` bytes (at most kNotedBytes) at `a` and `b` are: in
  // words that may overlap, never beyond the n bytes.
  static bool SameBytes(const char *a, const char *b, size_t n) {
#ifdef __SSE2__
    // Sixteen bytes at a time and the first n of them compared, without a
    // branch on the length: `a` lies in the reader's window, `b` in bytes
    // noted here with at least sixteen after it, and both are readable
    // that far.
    auto differ = [a, b](size_t at) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at));
      return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
    };
    if (n <= 16) return (differ(0) & ((1u << n) - 1)) == 0;
    return (differ(0) | differ(n - 16)) == 0;
#else
    return std::memcmp(a, b, n) == 0;
#endif
  }
  // Fibonacci hashing: a key times 2^32 (or 2^64) divided by the golden
  // ratio, rounded to odd, spreads keys that differ in a few low bits (two
  // bytes of a name, names' pointers a few bytes apart) over the top bits
  // of the product, which are the ones taken.
  static constexpr uint32_t kTwoBytesMultiplier = 0x9E3779B1u;         // 2^32 / 1.618..., for SetOf
  static constexpr uint64_t kPointerMultiplier = 0x9E3779B97F4A7C15u;  // 2^64 / 1.618..., for SixBitsOf
  // The set for the first two bytes (in the low sixteen bits of `two`).
  static size_t SetOf(uint32_t two) {
    return static_cast<size_t>(((two & 0xFFFFu) * kTwoBytesMultiplier) >> (32 - kSetBits));
  }
  static size_t SetOf(const char *p) {
    return SetOf(static_cast<unsigned char>(p[0]) | static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8);
  }
  // Six well-mixed bits of a name's pointer (names lie a few bytes apart).
  static unsigned SixBitsOf(const wchar_t *name) {
    return static_cast<unsigned>((reinterpret_cast<uintptr_t>(name) * kPointerMultiplier) >> 58);
  }
  static uint64_t Word(const char *p) {
    static_assert(xmlpad::kWordRead == sizeof(uint64_t) && xmlpad::kWordRead <= xmlpad::kWindowRoom,
                  "eight bytes from a name's start, at or before the NUL");
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  // A name that Find did not recognise, met for the first time where it
  // stands (UTF-8): when it is ASCII, of two to sixteen bytes and ended
  // by what `ends` accepts, and its set has let no name go (the set then
  // holds every name of the load it could: this one is new), it is
  // checked, widened into the store and noted at once, its length in `n`,
  // and the reader's scan and Intern's second lookup are saved. The XML
  // name's bytes never end a name, so the reader's scan would end it
  // there too. Null for any other name, which the reader scans and Intern
  // takes. Reads sixteen bytes at `p` (the window's padding). Out of
  // line: inlined twice into the loader's loop, it cost documents whose
  // names are all known (bench_xml's deep shape) several percent.
  template <class Ends>
  [[gnu::noinline]] const wchar_t *Learn(const char *p, const char *limit, size_t &n, Ends ends) {
#ifdef __SSE2__
    static_assert(xmlpad::kBlockRead <= xmlpad::kWindowRoom && xmlpad::kBlockWrite <= xmlpad::kCharRoom &&
                  kNotedBytes >= 16);
    // A set that let a name go may not hold this one: first, as a name
    // that comes again and again can stand in such a set.
    const size_t at = SetOf(p);
    if (letGo_ >> at & 1) return nullptr;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    unsigned start;
    const size_t k = static_cast<size_t>(__builtin_ctz(~xmlread::AsciiNameBytes(v, start)));  // at most 16
    if (k < 2 || !(start & 1) || static_cast<size_t>(limit - p) <= k || p[k] == 0 || !ends(p + k)) return nullptr;
    const wchar_t *name = store_->NewUtf8Name(p, k, [v](const char *, size_t length, wchar_t *chars) {
      utf8_detail::WidenSixteen(v, chars);
      return length;
    });
    NoteIn(at, name, p, k);
    n = k;
    return name;
#else
    return nullptr;
#endif
  }

  // One of the noted names that the text at `p` begins with, followed
  // before `limit` by a character that `ends` accepts; its length in `n`.
  // `kAssigned`: `ends` accepts only '=', and a short name is recognised
  // with its '=' in one word.
  template <bool kAssigned, class Ends>
  const wchar_t *Find(const Char *p, const Char *limit, size_t &n, Ends ends) const {
    if constexpr (kBytes) {
      // The window stays readable beyond its end, so eight bytes can be
      // read anywhere; the length test below keeps a name within the text.
      // A name's first eight bytes are compared in one word, the rest
      // (names of up to kNotedBytes) apart.
      const uint64_t w = Word(p);
      const size_t at = SetOf(static_cast<uint32_t>(w));
      const Noted *set = noted_ + at * kWays;
      for (size_t i = 0, ways = few_.filled[at]; i < ways; ++i) {
        n = set[i].length;
        if constexpr (kAssigned) {
          if ((w & set[i].assignedMask) != set[i].assigned) continue;
          // Neither the name nor its '=' is the NUL that ends the text, so
          // both lie within it.
          if (n < 8) return set[i].name;
        } else {
          if ((w ^ set[i].head) & set[i].headMask) continue;
          // A short start tag's name mostly ends at '>', a blank or "/>",
          // which the word holds; none is the NUL, so the name lies within
          // the text.
          if (n < 8) {
            const uint64_t after = w >> (8 * n);
            if ((after & 0xFF) == '>' || (after & 0xFF) == ' ' || (after & 0xFFFF) == ('/' | '>' << 8))
              return set[i].name;
          }
        }
        if (static_cast<size_t>(limit - p) > n && ends(p + n) && (n <= 8 || SameBytes(p + 8, set[i].tail, n - 8)))
          return set[i].name;
      }
    } else {
      if (limit - p < 2) return nullptr;
      const CXmlStore::Start *pair = store_->Starting(p);
      if (!pair) return nullptr;
      for (int i = 0; i < 2; ++i) {
        const wchar_t *name = pair[i].name;
        if (!name) return nullptr;
        n = pair[i].length;
        if (static_cast<size_t>(limit - p) > n && ends(p + n) && xmlstr::SameChars(p, name, n)) return name;
      }
    }
    return nullptr;
  }

  // Whether the tag's attributes (no more than kListed) may hold a name
  // twice. Repeats are rare, and are looked for once the tag is whole, off
  // the reading's path: while the store keeps every name once, names are
  // equal when their pointers are. Up to four are compared pairwise; in a
  // longer list a name whose bit (of its pointer) is clear is not among
  // those before it, and one whose bit is set is looked for there.
  bool MayRepeat() const {
    if (!store_->NamesUnique()) return true;
    const CXmlAttribute *first = tag_.first, *last = tag_.last;
    if (tag_.count <= 4) {
      const wchar_t *a = first->name, *d = last->name;
      if (tag_.count == 2) return a == d;
      const wchar_t *b = first->next->name;
      if (tag_.count == 3) return (a == b) | (a == d) | (b == d);
      const wchar_t *c = first->next->next->name;
      return (a == b) | (a == c) | (a == d) | (b == c) | (b == d) | (c == d);
    }
    uint64_t seen = 0;
    for (const CXmlAttribute *a = tag_.first; a; a = a->next) {
      const uint64_t bit = uint64_t{1} << SixBitsOf(a->name);
      if (seen & bit)
        for (const CXmlAttribute *same = tag_.first; same != a; same = same->next)
          if (same->name == a->name) return true;
      seen |= bit;
    }
    return false;
  }

  // A repeated name keeps its place and takes the value: the tag's later
  // records of a name are merged into its first and unlinked (they stay
  // in the store, uncounted). A list longer than kListed gets its index in
  // the store, which finds the repeats; a shorter one comes here only when
  // the store may hold a name twice, and is searched by the names' texts.
  [[gnu::noinline]] CXmlAttributeList::Index *Settle() {
    CXmlAttributeList::Index *index =
        tag_.count > CXmlAttributeList::kListed ? CXmlAttributeList::NewIndex(tag_.count, store_) : nullptr;
    CXmlAttribute *kept = nullptr;
    for (CXmlAttribute *a = tag_.first; a; a = a->next) {
      CXmlAttribute *same = nullptr, **slot = nullptr;
      if (index) {
        slot = &index->Slots()[index->SlotByHash(a->name, xmlstr::Length(a->name), HashOf(a->name))];
        same = *slot;
      } else {
        for (same = tag_.first; same != a; same = same->next)
          if (same->name == a->name || xmlstr::Equals(same->name, a->name, xmlstr::Length(a->name))) break;
        if (same == a) same = nullptr;
      }
      if (same) {
        same->value = a->value;
        kept->next = a->next;  // a repeat is never the first
        --tag_.count;
        continue;
      }
      if (slot) *slot = a;
      kept = a;
    }
    tag_.last = kept;
    return index;
  }

  CXmlStore *store_;
  struct Tag {
    size_t count = 0;
    CXmlAttribute *first = nullptr, *last = nullptr;  // while count > 0
  } tag_;
  Noted *noted_ = nullptr;        // in few_ (UTF-8 only)
  uint64_t letGo_ = 0;            // a bit for each set that let a name go to the store's table
  uint64_t oneByte_[2] = {0, 0};  // a bit for each ASCII byte whose name few_.ascii holds
  struct Hashed {
    const wchar_t *name;
    size_t hash;
  };
  static constexpr size_t kHashed = 128;
  std::unique_ptr<Hashed[]> hashed_;
  // Last: the loader's other fields stay close together.
  [[no_unique_address]] std::conditional_t<kBytes, Few, None> few_;
};

template <class Char>
const wchar_t *CXmlElement::KnownNames<Char>::Intern(const Char *text, size_t length) {
  if constexpr (kBytes) {
    if (length == 1 && static_cast<unsigned char>(*text) < 0x80) {
      // Names of one byte are noted by the byte after them too, so they
      // are kept apart, by their byte.
      const unsigned c = static_cast<unsigned char>(*text);
      uint64_t &seen = oneByte_[c >> 6];
      const uint64_t bit = uint64_t{1} << (c & 63);
      const wchar_t *name;
      if (seen & bit) {
        // Set with its bit, which the compiler cannot follow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        name = few_.ascii[c];
#pragma GCC diagnostic pop
      } else {
        name = few_.ascii[c] = xmlload::NewName(store_, text, 1);
        seen |= bit;
      }
      Note(name, text, 1);
      return name;
    }
    if (length >= 2 && length <= kNotedBytes) {
      const size_t at = SetOf(text);
      const Noted *set = noted_ + at * kWays;
      const uint64_t head = Word(text) & (length < 8 ? kEndMasks[length].name : ~uint64_t{0});
      for (size_t i = 0, ways = few_.filled[at]; i < ways; ++i)
        if (set[i].length == length && set[i].head == head &&
            (length <= 8 || SameBytes(text + 8, set[i].tail, length - 8)))
          return set[i].name;
      const wchar_t *name =
          letGo_ >> at & 1 ? xmlload::LoadName(store_, text, length) : xmlload::NewName(store_, text, length);
      Note(name, text, length);
      return name;
    }
  }
  const wchar_t *name = xmlload::LoadName(store_, text, length);
  Note(name, text, length);
  return name;
}

template <class Char>
void CXmlElement::KnownNames<Char>::TakeAttribute(const CXmlReader &reader, const CXmlReader::Attribute<Char> &a) {
  const wchar_t *name = a.known;
  if (!name) name = Intern(a.name, a.nameLength);
  const auto value = reader.AttributePiece(a);
  auto *attribute = xmlload::MakeWithPiece<CXmlAttribute>(store_, value, CXmlAttribute::Stored{}, name);
  attribute->storeFlags_ |= CXmlAttribute::kLinked;
  (tag_.count ? tag_.last->next : tag_.first) = attribute;
  tag_.last = attribute;
  ++tag_.count;
}

}  // namespace pcutil
