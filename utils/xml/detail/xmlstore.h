// Storage of the XML tree's nodes, attributes and strings.
//
// Strings of the tree are "counted strings": a 32-bit length, the characters
// and a NUL, addressed by their first character, so GetValue hands out the
// pointer and the length costs nothing. A string is either owned by its node
// (allocated on the heap) or lives in a store.
//
// A store (CXmlStore) is an arena that the tree loader and Clone fill: the
// nodes, attributes and strings of one load or one copy are carved from a
// few large blocks instead of one allocation each, and element and
// attribute names are kept once per store. Each object in a store records
// its offset in its block, and the block its store, so any object finds its
// store without a pointer of its own.
//
// The ownership rules of the tree do not change: a node still owns its
// children and destroying it destroys them. A store only decides when the
// memory goes back: it counts the objects alive in it and frees its blocks
// when the last one is destroyed. The element whose load (or copy) filled a
// store is its anchor; while nothing in the store has been changed, moved
// or destroyed on its own (the store is "clean"), its objects hold nothing
// that needs a destructor and are exactly the subtrees of one run of the
// anchor's children, so destroying the anchor frees the store's blocks
// without visiting its nodes. Any change to an object in a store marks the
// store dirty, and from then on its nodes are destroyed one by one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/text/utf8decode.h"
#include "utils/xml/detail/xmlpadding.h"
#include "utils/xml/xmlnode.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pcutil {

// Length, Empty and FreeOwned are declared with the tree (xmlnode.h).
namespace xmlstr {

// A counted string on the heap holding `text` (`length` characters).
// Throws std::bad_alloc; a length beyond 32 bits throws std::length_error.
const wchar_t *NewOwned(const wchar_t *text, size_t length);
// Equal when the `n` characters at `a` and `b` are. Names are short: up
// to sixteen characters take one branch, in blocks of four that may
// overlap (never beyond the n characters).
[[gnu::always_inline]] inline bool SameChars(const wchar_t *a, const wchar_t *b, size_t n) noexcept {
  static_assert(sizeof(wchar_t) == 4, "four characters in sixteen bytes");
  auto differ = [a, b](size_t i) {
#ifdef __SSE2__
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)) ^ 0xFFFF);
#else
    uint32_t x[4], y[4];
    std::memcpy(x, a + i, sizeof x);
    std::memcpy(y, b + i, sizeof y);
    return (x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]);
#endif
  };
  if (n < 4) {
    uint32_t d = 0;
    for (size_t i = 0; i < n; ++i) d |= static_cast<uint32_t>(a[i]) ^ static_cast<uint32_t>(b[i]);
    return d == 0;
  }
  if (n <= 8) return (differ(0) | differ(n - 4)) == 0;
  if (n <= 16) return (differ(0) | differ(4) | differ(n - 8) | differ(n - 4)) == 0;
  return std::memcmp(a, b, n * sizeof(wchar_t)) == 0;
}
// Equal when `s` holds exactly `text` (`length` characters).
inline bool Equals(const wchar_t *s, const wchar_t *text, size_t length) noexcept {
  return Length(s) == length && SameChars(s, text, length);
}
// Bytes of a counted string of `length` characters: the length word, the
// characters and the NUL.
inline size_t Bytes(size_t length) { return sizeof(uint32_t) + (length + 1) * sizeof(wchar_t); }
// Throws std::length_error for a length beyond 32 bits (a counted string's
// length word); the throw stays out of line.
[[noreturn]] void ThrowTooLong();
inline void CheckLength(size_t length) {
  if (length >= UINT32_MAX) ThrowTooLong();
}
// Writes a counted string into `memory` (Bytes(length) bytes, 4-aligned).
// Throws as CheckLength.
wchar_t *Fill(void *memory, const wchar_t *text, size_t length);
inline size_t Utf8Bytes(size_t n) { return Bytes(n) + kUtf8PaddedWrite * sizeof(wchar_t); }
// DecodeUtf8Padded, with the pieces of markup that are mostly ASCII and
// short widened here without a call: up to 64 bytes, sixteen at a time. A
// piece beyond ASCII mostly shows it in its first sixteen bytes, and goes
// to the decoder at once.
inline size_t DecodePiece(const char *bytes, size_t n, wchar_t *out) {
#ifdef __SSE2__
  static_assert(xmlpad::kBlockRead <= xmlpad::kWindowRoom && xmlpad::kBlockWrite <= xmlpad::kCharRoom &&
                    xmlpad::kDecoderRead <= xmlpad::kWindowRoom,
                "sixteen bytes read and characters written beyond the piece, and the decoder's reach");
  auto block = [bytes](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)); };
  if (n <= 16) {  // most
    const __m128i v = block(0);
    if (!(static_cast<unsigned>(_mm_movemask_epi8(v)) & ((1u << n) - 1))) {
      if (n <= 8) {  // most values: eight characters written
        const __m128i zero = _mm_setzero_si128(), lo = _mm_unpacklo_epi8(v, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out) + 1, _mm_unpackhi_epi16(lo, zero));
        return n;
      }
      utf8_detail::WidenSixteen(v, out);
      return n;
    }
  } else if (n <= 64 && !_mm_movemask_epi8(block(0))) {
    unsigned high = 0;
    size_t i = 16;
    for (; i + 16 <= n; i += 16) high |= static_cast<unsigned>(_mm_movemask_epi8(block(i)));
    if (i < n) high |= static_cast<unsigned>(_mm_movemask_epi8(block(i))) & ((1u << (n - i)) - 1);
    if (!high) {
      for (i = 0; i < n; i += 16) utf8_detail::WidenSixteen(block(i), out + i);
      return n;
    }
  }
  return utf8_detail::DecodePadded(bytes, n, out);
#else
  return DecodeUtf8Padded(bytes, n, out);
#endif
}
// Writes the decode of `n` bytes of UTF-8 (readable a little beyond, see
// DecodeUtf8Padded) into `memory` (Utf8Bytes(n) bytes, 4-aligned) as a
// counted string; what it does not fill is left over. Throws as
// CheckLength. Inline: every loaded name, value and text goes through it.
inline wchar_t *FillUtf8(void *memory, const char *bytes, size_t n) {
  CheckLength(n);
  auto *chars = reinterpret_cast<wchar_t *>(static_cast<uint32_t *>(memory) + 1);
  const size_t length = DecodePiece(bytes, n, chars);
  *static_cast<uint32_t *>(memory) = static_cast<uint32_t>(length);
  chars[length] = L'\0';
  return chars;
}
// A hash of `length` characters, for the name tables.
size_t Hash(const wchar_t *text, size_t length) noexcept;

}  // namespace xmlstr

class CXmlStore {
 public:
  // A new, empty store, which lives in its first block (one allocation).
  // `utf8Bytes`: the bytes of UTF-8 a load is about to read into it, or 0:
  // the first block is sized for them (from kFirstBlock to kLastBlock), so
  // a small document's tree takes one block, not a run of growing ones, and
  // its name table starts small. Throws std::bad_alloc.
  static CXmlStore *Create(size_t utf8Bytes = 0);
  CXmlStore(const CXmlStore &) = delete;
  CXmlStore &operator=(const CXmlStore &) = delete;

  // The store of an object made by Make.
  static CXmlStore *Of(const CXmlBase *object) noexcept;

  // A new T built in the store (it counts once EndBuild is called). Throws
  // std::bad_alloc and what T's constructor throws.
  template <class T, class... Args>
  T *Make(Args &&...args) {
    uint32_t offset;
    void *memory = AllocateObject(sizeof(T), offset);
    T *object = new (memory) T(std::forward<Args>(args)...);
    Adopt(object, offset);
    return object;
  }
  // A new T built in the store with a copy of `text` right after it, in one
  // allocation (long texts go apart). T's constructor takes the counted
  // string last.
  template <class T, class... Args>
  T *MakeWithText(const wchar_t *text, size_t length, Args &&...args) {
    if (length == 0 || length > kInlineText) return Make<T>(std::forward<Args>(args)..., CopyString(text, length));
    return MakeBeside<T>(
        xmlstr::Bytes(length), [&](void *memory) { return xmlstr::Fill(memory, text, length); },
        std::forward<Args>(args)...);
  }
  // The same from `n` bytes of UTF-8, decoded into the object's text.
  template <class T, class... Args>
  T *MakeWithUtf8Text(const char *bytes, size_t n, Args &&...args) {
    if (n == 0 || n > kInlineText) return Make<T>(std::forward<Args>(args)..., CopyUtf8(bytes, n));
    return MakeBeside<T>(
        xmlstr::Utf8Bytes(n), [&](void *memory) { return xmlstr::FillUtf8(memory, bytes, n); },
        std::forward<Args>(args)...);
  }

  // A counted string in the store holding `n` bytes of UTF-8, decoded.
  // Throws std::bad_alloc.
  const wchar_t *CopyUtf8(const char *bytes, size_t n);
  // A counted string in the store. Throws std::bad_alloc.
  const wchar_t *CopyString(const wchar_t *text, size_t length) {
    if (length == 0) return xmlstr::Empty();
    return xmlstr::Fill(Carve(xmlstr::Bytes(length), alignof(uint32_t)), text, length);
  }
  // A build is about to load `bytes` bytes of UTF-8 into this store: its
  // name table starts small for a small input.
  void ExpectUtf8(size_t bytes) noexcept {
    if (!names_) expected_ = bytes;
  }
  // Raw memory (8-byte aligned) that lives as long as the store.
  void *Allocate(size_t size) { return Carve((size + 7) & ~size_t{7}, 8); }
  // A name: the same text gives the same string while a load or copy is
  // being built (see EndBuild); other names are copied. The names seen
  // last are found inline, by length, first and last character, in their
  // slot or the other slot of its pair.
  const wchar_t *Name(const wchar_t *text, size_t length) {
    if (recent_ && length) {
      const size_t at = RecentSlot(text, length) & recentMask_;
      const wchar_t *r = recent_[at];
      if (r && xmlstr::Equals(r, text, length)) return r;
      r = recent_[at ^ 1];
      if (r && xmlstr::Equals(r, text, length)) return r;
    }
    return NewName(text, length, true);
  }

  // The same for a name the caller looked for among the names it noted and
  // did not find: mostly one met for the first time, which the recent
  // names do not hold either, so the table is asked at once. A build that
  // asks only this way keeps no recent names.
  const wchar_t *UnnotedName(const wchar_t *text, size_t length) { return NewName(text, length, false); }

  // A name the caller knows this build has not met (it keeps the names it
  // met apart, and gives those it lets go to Keep): `n` bytes of UTF-8,
  // at most kShortName, written straight into the store by `widen`
  // (bytes, n, characters), the table not asked. `widen` returns the
  // name's length, or 0 to leave it to the table: then this returns null
  // and the store is as before. Throws std::bad_alloc.
  static constexpr size_t kShortName = 64;
  template <class Widen>
  const wchar_t *NewUtf8Name(const char *bytes, size_t n, Widen widen) {
    void *memory = Carve(xmlstr::Utf8Bytes(n), alignof(uint32_t));
    auto *chars = reinterpret_cast<wchar_t *>(static_cast<uint32_t *>(memory) + 1);
    const size_t length = widen(bytes, n, chars);
    if (length == 0) {
      cursor_ = reinterpret_cast<uintptr_t>(memory);  // carved last, from the current block
      return nullptr;
    }
    *static_cast<uint32_t *>(memory) = static_cast<uint32_t>(length);
    chars[length] = L'\0';
    GiveBackAfter(chars);
    return chars;
  }
  // Puts `name`, a name of this build made by NewUtf8Name, into the table,
  // so that Name and UnnotedName give it for its text from now on. Throws
  // std::bad_alloc.
  void Keep(const wchar_t *name);

  // True while every name Name has given in this build is the one copy of
  // its text (none was too long for the table or came after it was full):
  // then names equal in text are the same string.
  bool NamesUnique() const noexcept { return !namesCopied_; }

  // For a reader that recognises names where they stand, before it knows
  // their length: the two names noted last (by NoteStart) whose first two
  // characters are those at `p`, with their lengths (a null name for none);
  // null while the build keeps no names. `p[1]` must be readable.
  struct Start {
    const wchar_t *name;
    size_t length;
  };
  const Start *Starting(const wchar_t *p) const noexcept { return starts_ ? starts_ + StartSlot(p[0], p[1]) : nullptr; }
  // Notes `name`, a name from Name of at least two characters, for
  // Starting. The table is made by the first note of a build (only a
  // reader over wide text notes names here). Throws std::bad_alloc.
  void NoteStart(const wchar_t *name) {
    if (!starts_) {
      if (!names_) return;
      NewStarts();
    }
    Start *pair = starts_ + StartSlot(name[0], name[1]);
    if (pair[0].name == name) return;
    pair[1] = pair[0];
    pair[0] = {name, xmlstr::Length(name)};
  }

  // A load or copy has placed `objects` objects (they become alive in the
  // count) and is finished: the name table is dropped. A store left with no
  // live object is freed (then `this` is gone). Returns false in that case.
  bool EndBuild(size_t objects) noexcept;

  // Called when an object of the store is changed, moved or destroyed on
  // its own: its nodes can no longer be freed in bulk.
  void MarkDirty() noexcept { dirty_.store(true, std::memory_order_relaxed); }
  bool Clean() const noexcept { return !dirty_.load(std::memory_order_relaxed); }

  // `count` objects of the store were destroyed one by one. The last one
  // frees the store.
  void Release(size_t count) noexcept;

  // The anchor and the run of its children that the build appended (clean
  // stores only; see the top of this file). A loaded document's root lives
  // in the store it anchors, with its whole tree and no run.
  CXmlNode *anchor = nullptr;
  CXmlNode *firstTop = nullptr;
  CXmlNode *lastTop = nullptr;

  // Frees every block at once (and the store with them); the objects in
  // them are not destroyed. Only for a clean store whose anchor is
  // destroying the run, or is the root that holds the store's whole tree.
  void FreeAll() noexcept;

 private:
  struct Block;
  struct NameTable;

  CXmlStore() = default;
  ~CXmlStore() = default;
  // `size` bytes at `align` from the current block, or a new one.
  void *Carve(size_t size, size_t align) {
    const uintptr_t p = (cursor_ + align - 1) & ~(align - 1);
    if (p + size <= limit_) {
      cursor_ = p + size;
      return reinterpret_cast<void *>(p);
    }
    return CarveInNewBlock(size);
  }
  void *CarveInNewBlock(size_t size);
  static constexpr size_t kRecent = 256;  // the most; fewer for a small input
  static constexpr size_t kStarts = 256;  // pairs of names by their first two characters
  static size_t StartSlot(wchar_t first, wchar_t second) noexcept {
    return ((static_cast<size_t>(first) * 31 + static_cast<size_t>(second)) & (kStarts / 2 - 1)) * 2;
  }
  static constexpr size_t kInlineText = 512;  // characters kept beside their object
  // Masked by recentMask_.
  static size_t RecentSlot(const wchar_t *text, size_t length) noexcept {
    return length * 7 + static_cast<size_t>(text[0]) * 31 + static_cast<size_t>(text[length - 1]);
  }
  // `recent`: the table, when this makes it, keeps recent names (Name).
  const wchar_t *NewName(const wchar_t *text, size_t length, bool recent);
  // The table, made by its first use in a build.
  NameTable &Names(bool withRecent);
  void NewStarts();
  Block *NewBlock(size_t payload);
  // Objects are small, so they always come from the current block.
  void *AllocateObject(size_t size, uint32_t &offset) {
    void *memory = Carve((size + 7) & ~size_t{7}, 8);
    offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory) - current_);
    return memory;
  }
  static void Adopt(CXmlBase *object, uint32_t offset) noexcept;
  // A new T with its text (written by `fill` into `textBytes` bytes) right
  // after it, in one allocation; what the text does not fill goes back to
  // the block, where it was carved last.
  template <class T, class Fill, class... Args>
  T *MakeBeside(size_t textBytes, Fill fill, Args &&...args) {
    constexpr size_t objectBytes = (sizeof(T) + 7) & ~size_t{7};
    uint32_t offset;
    char *memory = static_cast<char *>(AllocateObject(objectBytes + textBytes, offset));
    const wchar_t *text = fill(memory + objectBytes);
    GiveBackAfter(text);
    T *object = new (memory) T(std::forward<Args>(args)..., text);
    Adopt(object, offset);
    return object;
  }
  // The block's room from the end of `text` (a counted string carved last
  // from the current block) on is free again.
  void GiveBackAfter(const wchar_t *text) noexcept {
    cursor_ = reinterpret_cast<uintptr_t>(text + xmlstr::Length(text) + 1);
  }

  std::atomic<size_t> live_{0};
  std::atomic<bool> dirty_{false};
  Block *blocks_ = nullptr;  // every block, newest first
  uintptr_t current_ = 0;    // the block objects and small strings come from
  uintptr_t cursor_ = 0;
  uintptr_t limit_ = 0;
  size_t nextBlock_ = 0;
  NameTable *names_ = nullptr;
  bool namesCopied_ = false;          // a name of this build was copied, not kept (NamesUnique)
  const wchar_t **recent_ = nullptr;  // names_'s recent names
  size_t recentMask_ = 0;             // their count - 1
  size_t expected_ = 0;               // bytes of input a build announced (Create, ExpectUtf8); 0 for unknown
  Start *starts_ = nullptr;           // names_'s names by their start, once one is noted
};

// Releases objects of stores in batches while a subtree is destroyed one
// node at a time: consecutive objects of one store cost one atomic update.
class CXmlStoreRelease {
 public:
  CXmlStoreRelease() = default;
  CXmlStoreRelease(const CXmlStoreRelease &) = delete;
  CXmlStoreRelease &operator=(const CXmlStoreRelease &) = delete;
  ~CXmlStoreRelease() { Flush(); }

  void Add(CXmlStore *store, size_t count = 1) noexcept {
    if (store != store_) {
      Flush();
      store_ = store;
    }
    count_ += count;
  }
  void Flush() noexcept {
    if (store_ && count_) store_->Release(count_);
    store_ = nullptr;
    count_ = 0;
  }

 private:
  CXmlStore *store_ = nullptr;
  size_t count_ = 0;
};

inline void CXmlStore::Adopt(CXmlBase *object, uint32_t offset) noexcept {
  object->storeOffset_ = offset;
  object->storeFlags_ |= CXmlBase::kInStore;
}

inline void CXmlBase::MarkChanged() const noexcept {
  if (InStore()) CXmlStore::Of(this)->MarkDirty();
}

}  // namespace pcutil
