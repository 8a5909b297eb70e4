// Skip-table search for the leading literal of a pattern.
//
// When group 0 begins with a literal, the search finds candidate start
// positions with this searcher instead of trying every position; every
// candidate is still verified by a full match attempt. Up to 255 leading
// characters are searched for, with one shift table indexed by the low byte
// of each character. For a case-insensitive literal the pattern text holds the
// upper-case form and the other-case copy the lower-case form; a subject
// character matches when it equals either.
//
// The skip table suits long literals of common characters. A short one, or
// one holding a character that is rare in text (punctuation of one case form
// such as '<' of "<meta" or '=' of "charset=", a capital, a digit, a rare
// letter), is found by the library's vectorised scan for its rarest
// character in each of its case forms, and each hit is compared whole.
//
// Lives in the pattern's arena; owns nothing; read-only after construction.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/regex/detail/arena.h"

namespace regex {
namespace detail {

// How common a character is in text, from 0 (rare) up: punctuation of one
// case form, then capitals, digits, the punctuation of sentences, paths and
// numbers (",.-/:") and other characters, letters rare in English, other
// letters, and white space (rarity_common and above: a skip table serves a
// long literal better). A letter of either case form (c
// upper, other lower) counts as its lower-case form; a scan then looks for
// both forms.
inline constexpr unsigned rarity_common = 5;

// The rarity of a character below 128 of one case form.
constexpr unsigned ascii_rarity(wchar_t c) {
  if ((c | 0x20) >= L'a' && (c | 0x20) <= L'z') {
    if (c <= L'Z') return 1;
    // b f g j k m p q v w x y z, bit (letter - 'a').
    constexpr std::uint32_t rare_letters = 0x03E19662u;
    return (rare_letters >> (c - L'a')) & 1u ? 4 : 5;
  }
  if (c <= L' ') return 6;
  if (c >= L'0' && c <= L'9') return 2;
  return c == L',' || c == L'.' || c == L'-' || c == L'/' || c == L':' ? 3 : 0;
}

inline constexpr std::array<std::uint8_t, 128> ascii_rarities = [] {
  std::array<std::uint8_t, 128> t{};
  for (unsigned c = 0; c < 128; ++c) t[c] = std::uint8_t(ascii_rarity(wchar_t(c)));
  return t;
}();

inline unsigned rarity(wchar_t c, wchar_t other) {
  const std::uint32_t code = std::uint32_t(c);
  if (c == other) return code < 128 ? ascii_rarities[code] : 2;
  // Two case forms: a letter counts as its lower-case form, anything else
  // (punctuation of two forms, a character from 128 up) as common.
  if (code < 128 && (c | 0x20) >= L'a' && (c | 0x20) <= L'z') return ascii_rarities[std::uint32_t(c | 0x20)];
  return 3;
}

// The offset of the rarest of the first len characters of a literal (text,
// with its other-case copy or null), the earliest on a tie; its rarity in
// *best.
inline unsigned rarest_offset(const wchar_t *text, const wchar_t *other, unsigned len, unsigned *best = nullptr) {
  unsigned at = 0, least = ~0u;
  for (unsigned i = 0; i < len; ++i) {
    const unsigned r = rarity(text[i], other ? other[i] : text[i]);
    if (r < least) {
      least = r;
      at = i;
    }
  }
  if (best) *best = least;
  return at;
}

// Characters scanned for both case forms before the scan moves on.
inline constexpr std::ptrdiff_t anchor_scan_block = 2048;

// The first position in [first, last) where the len characters of a literal
// (text, each also matched by the other-case copy when other is not null)
// lie wholly, or last. The library's vectorised scan looks for the
// character at offset anchor in each of its forms, block by block so the
// subject passes through the cache once; a hit is compared whole.
template <class IT>
IT find_by_anchor(IT first, IT last, const wchar_t *text, const wchar_t *other, unsigned len, unsigned anchor) {
  if (last - first < std::ptrdiff_t(len)) return last;
  const wchar_t *const base = std::to_address(first);
  const wchar_t *const stop = base + (last - first) - std::ptrdiff_t(len - 1 - anchor);
  const wchar_t one = text[anchor], two = other ? other[anchor] : one;
  for (const wchar_t *block = base + anchor; block < stop;) {
    const wchar_t *const end = stop - block > anchor_scan_block ? block + anchor_scan_block : stop;
    auto next = [end](const wchar_t *from, wchar_t c) {
      const wchar_t *hit = from < end ? std::wmemchr(from, c, std::size_t(end - from)) : nullptr;
      return hit ? hit : end;
    };
    const wchar_t *hit_one = next(block, one);
    const wchar_t *hit_two = two != one ? next(block, two) : end;
    for (;;) {
      const wchar_t *hit = hit_one < hit_two ? hit_one : hit_two;
      if (hit == end) break;
      const wchar_t *s = hit - anchor;
      unsigned i = 0;
      while (i < len && (s[i] == text[i] || (other && s[i] == other[i]))) ++i;
      if (i == len) return first + (s - base);
      if (hit == hit_one) hit_one = next(hit + 1, one);
      if (two != one && hit == hit_two) hit_two = next(hit + 1, two);
    }
    block = end;
  }
  return last;
}

// The last position in [first, last) where the len characters of a literal
// lie wholly, or last: the scan of find_by_anchor run backwards from the
// end, sixteen characters at a time.
template <class IT>
IT rfind_by_anchor(IT first, IT last, const wchar_t *text, const wchar_t *other, unsigned len, unsigned anchor) {
  if (last - first < std::ptrdiff_t(len)) return last;
  const wchar_t *const base = std::to_address(first);
  // The anchor character of a whole occurrence lies in [low, p).
  const wchar_t *const low = base + anchor;
  const wchar_t *p = base + (last - first) - std::ptrdiff_t(len - 1 - anchor);
  const wchar_t one = text[anchor], two = other ? other[anchor] : one;
  auto whole = [&](const wchar_t *hit) {
    const wchar_t *s = hit - anchor;
    for (unsigned i = 0; i < len; ++i)
      if (s[i] != text[i] && !(other && s[i] == other[i])) return false;
    return true;
  };
#if defined(__SSE2__)
  static_assert(sizeof(wchar_t) == 4);
  const __m128i c1 = _mm_set1_epi32(int(one)), c2 = _mm_set1_epi32(int(two));
  auto hits = [&](const wchar_t *at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    return _mm_or_si128(_mm_cmpeq_epi32(v, c1), _mm_cmpeq_epi32(v, c2));
  };
  while (p - low >= 4) {
    // Sixteen characters at a time while none is the anchor character.
    while (p - low >= 16 && _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(hits(p - 16), hits(p - 12)),
                                                           _mm_or_si128(hits(p - 8), hits(p - 4)))) == 0)
      p -= 16;
    if (p - low < 4) break;
    p -= 4;
    unsigned mask = unsigned(_mm_movemask_epi8(hits(p)));
    while (mask != 0) {
      const unsigned lane = unsigned(31 - std::countl_zero(mask)) / 4;  // the highest first
      if (whole(p + lane)) return first + (p + lane - anchor - base);
      mask &= ~(0xFu << (lane * 4));
    }
  }
#endif
  while (p != low) {
    --p;
    if ((*p == one || *p == two) && whole(p)) return first + (p - anchor - base);
  }
  return last;
}

class literal_searcher {
 public:
  typedef std::wstring::const_iterator pattern_iterator;

  literal_searcher(pattern_iterator ilitbegin, pattern_iterator ilitend, const wchar_t *pother)
      : m_ilitbegin(ilitbegin), m_ilitlast(ilitbegin), m_potherbegin(pother), m_potherlast(pother) {
    std::ptrdiff_t len = ilitend - ilitbegin;
    const unsigned prefix = unsigned(len < 255 ? len : 255);
    m_cprefix = prefix;
    unsigned best = 0;
    m_canchor = rarest_offset(&*ilitbegin, pother, prefix, &best);
    m_fanchor = best < rarity_common || prefix < short_literal;
    if (m_fanchor) return;  // the scan needs no skip table
    for (unsigned i = 0; i < 256; ++i) m_rgskip[i] = std::uint8_t(prefix);
    m_clastindex = std::uint8_t(prefix - 1);
    for (unsigned k = prefix - 1; k >= 1; --k, ++m_ilitlast) m_rgskip[low_byte(*m_ilitlast)] = std::uint8_t(k);
    if (m_potherlast) {
      for (unsigned k = prefix - 1; k >= 1; --k, ++m_potherlast) {
        std::uint8_t &e = m_rgskip[low_byte(*m_potherlast)];
        if (k < e) e = std::uint8_t(k);
      }
    }
  }

  static void *operator new(std::size_t size, arena_allocator<char> &arena) {
    return arena.allocate_bytes(size, alignof(literal_searcher));
  }
  static void operator delete(void *, arena_allocator<char> &) noexcept {}
  static void operator delete(void *) noexcept {}

  const wchar_t *literal_begin() const { return &*m_ilitbegin; }

  // First position of the searched prefix lying wholly in [first, last),
  // or last when there is none.
  template <class IT>
  IT find(IT first, IT last) const {
    if (m_fanchor) return find_anchored(first, last);
    return m_potherlast ? find_nocase(first, last) : find_exact(first, last);
  }

  template <class IT>
  IT find_exact(IT first, IT last) const {
    return search<false>(first, last);
  }
  template <class IT>
  IT find_nocase(IT first, IT last) const {
    return search<true>(first, last);
  }

 private:
  // Horspool loop: the window's last character decides the shift; a window
  // is compared backwards from its last character. Without case a subject
  // character may equal the literal's or the other-case copy's character.
  template <bool Nocase, class IT>
  IT search(IT first, IT last) const {
    const std::ptrdiff_t n = last - first;
    std::ptrdiff_t shift = m_clastindex;
    std::ptrdiff_t covered = shift;
    while (covered < n) {
      first += shift;
      pattern_iterator l = m_ilitlast;
      const wchar_t *o = m_potherlast;
      IT s = first;
      while (*s == *l || (Nocase && *s == *o)) {
        if (l == m_ilitbegin) return s;
        --l;
        --s;
        if (Nocase) --o;
      }
      shift = m_rgskip[low_byte(*first)];
      covered += shift;
    }
    return last;
  }

  // Literals shorter than this are found by the scan for one character.
  static constexpr unsigned short_literal = 8;

  // The scan for the anchor character in each of its forms.
  template <class IT>
  IT find_anchored(IT first, IT last) const {
    return find_by_anchor(first, last, &*m_ilitbegin, m_potherbegin, m_cprefix, m_canchor);
  }

  static unsigned low_byte(wchar_t c) { return unsigned(c) & 0xFFu; }

  pattern_iterator m_ilitbegin;
  pattern_iterator m_ilitlast;
  const wchar_t *m_potherbegin;
  const wchar_t *m_potherlast;
  unsigned m_cprefix = 0;
  unsigned m_canchor = 0;  // the scanned character's offset in the literal
  bool m_fanchor = false;  // found by the scan, else by the skip table
  std::uint8_t m_clastindex = 0;
  std::uint8_t m_rgskip[256];  // filled for the skip-table search only
};

}  // namespace detail
}  // namespace regex

namespace regex {
namespace detail {

// A literal that every match contains (from the pattern's main sequence):
// when it does not occur from a start position on, no match starts there or
// later. The characters are compared with case, or against either form of
// the other-case copy. Points into the pattern's text or its nodes.
struct required_literal {
  const wchar_t *m_ptext = nullptr;   // as compared exactly (upper case without case)
  const wchar_t *m_pother = nullptr;  // the other-case copy, or null
  std::uint32_t m_len = 0;
  std::uint32_t m_anchor = 0;  // the offset scanned for: its rarest character, once chosen

  bool present() const { return m_len != 0; }

  // First position in [first, last) where the literal lies wholly, or last:
  // a scan for its character at m_anchor.
  template <class IT>
  IT find(IT first, IT last) const {
    return find_by_anchor(first, last, m_ptext, m_pother, m_len, m_anchor);
  }
  // Last position in [first, last) where the literal lies wholly, or last.
  template <class IT>
  IT rfind(IT first, IT last) const {
    return rfind_by_anchor(first, last, m_ptext, m_pother, m_len, m_anchor);
  }
};

}  // namespace detail
}  // namespace regex
