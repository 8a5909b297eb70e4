// Start analysis of a compiled pattern: which characters a match (or the rest
// of a pattern after some node) can begin with.
//
//   first_chars fc;
//   group0->scan_first(fc);
//   if (!fc.can_end && !fc.admits_all()) ...   // a match needs one of fc's characters first
//
// The analysis is conservative: a node it cannot see through adds every
// character and may end the match. The nodes add what they can begin with
// (sub_expr::first_here) and pass the scan on when they can match without
// consuming (sub_expr::scan_first); a visit limit keeps the scan linear in
// the size of the pattern.
//
// start_set is the frozen result the search and the atom quantifiers read:
// a bitmap below 256 and, from 256 up, either every character or a sorted
// list of ranges; a set of at most four characters also lists them, and
// the search looks for them a block of characters at a time. It lives in
// the pattern's arena and is read-only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text/wctype_win.h"

namespace regex {
namespace detail {

// The set bits of a word, without the library call the default target makes
// of a population count.
inline std::uint32_t bits_in(std::uint32_t w) {
  w = w - ((w >> 1) & 0x55555555u);
  w = (w & 0x33333333u) + ((w >> 2) & 0x33333333u);
  return (((w + (w >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

struct code_range {
  std::uint32_t first;
  std::uint32_t last;
};

// The first position in [p, last) that holds one of the count (1 to 4)
// characters few[], or last: one character by the library's vectorised
// scan; two to four by comparing eight characters at a time with each.
inline const wchar_t *find_first_of_few(const wchar_t *p, const wchar_t *last, const wchar_t *few,
                                        std::uint32_t count) {
  if (count == 1) {
    const wchar_t *hit = p != last ? std::wmemchr(p, few[0], std::size_t(last - p)) : nullptr;
    return hit ? hit : last;
  }
#if defined(__SSE2__)
  static_assert(sizeof(wchar_t) == 4);
  // Unused slots repeat the first character.
  const __m128i c0 = _mm_set1_epi32(int(few[0]));
  const __m128i c1 = _mm_set1_epi32(int(few[1]));
  const __m128i c2 = _mm_set1_epi32(int(few[count > 2 ? 2 : 0]));
  const __m128i c3 = _mm_set1_epi32(int(few[count > 3 ? 3 : 0]));
  auto hits = [&](const wchar_t *at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, c0), _mm_cmpeq_epi32(v, c1)),
                                   _mm_or_si128(_mm_cmpeq_epi32(v, c2), _mm_cmpeq_epi32(v, c3)));
    return unsigned(_mm_movemask_epi8(m));
  };
  for (; last - p >= 8; p += 8) {
    const unsigned a = hits(p), b = hits(p + 4);
    if ((a | b) != 0) return a != 0 ? p + std::countr_zero(a) / 4 : p + 4 + std::countr_zero(b) / 4;
  }
#endif
  for (; p != last; ++p)
    if (std::find(few, few + count, *p) != few + count) break;
  return p;
}

// The frozen set: a bitmap below 256, then high_any or the ranges
// [ranges, ranges + count).
struct start_set {
  static constexpr std::uint32_t few_capacity = 4;

  std::uint64_t low[4];
  bool high_any;
  const code_range *ranges;
  std::size_t count;
  // The members of a set of one to four characters (all below 256), else
  // few_count is 0.
  std::uint32_t few_count;
  wchar_t few[few_capacity];

  bool admits(wchar_t ch) const {
    const std::uint32_t c = std::uint32_t(ch);
    if (c < 256) return (low[c >> 6] >> (c & 63)) & 1u;
    return admits_high(c);
  }
  bool admits_high(std::uint32_t c) const {
    if (high_any) return true;
    const code_range *r =
        std::upper_bound(ranges, ranges + count, c, [](std::uint32_t v, const code_range &x) { return v < x.first; });
    return r != ranges && (r - 1)->last >= c;
  }

  // The first position in [p, last) whose character the set admits, or last.
  template <class IT>
  IT skip(IT p, IT last) const {
    if (few_count != 0) {
      const wchar_t *const from = std::to_address(p);
      return p + (find_first_of_few(from, from + (last - p), few, few_count) - from);
    }
    for (; p != last; ++p) {
      const std::uint32_t c = std::uint32_t(*p);
      if (c < 256 ? (low[c >> 6] >> (c & 63)) & 1u : admits_high(c)) break;
    }
    return p;
  }
};

// Classification masks (win_iswctype) whose members from 256 up never
// share a character: white space is neither a letter, a digit nor
// punctuation (the platform's classes keep them apart, as the C library's
// locale rules demand).
inline constexpr win_wctype_t blank_classes = _SPACE | _BLANK;
inline constexpr win_wctype_t graphic_classes = _ALPHA | _DIGIT | _PUNCT | _HEX;
inline bool classes_disjoint(win_wctype_t a, win_wctype_t b) {
  return ((a & ~blank_classes) == 0 && (b & ~graphic_classes) == 0) ||
         ((b & ~blank_classes) == 0 && (a & ~graphic_classes) == 0);
}

// A set of characters under construction.
class char_bits {
 public:
  // Ranges from 256 up are kept while they are few; more make the set
  // hold every character from 256 up (the analysis may always widen).
  static constexpr std::size_t high_capacity = 8;

  std::uint32_t low[8] = {};
  bool high_any = false;
  std::uint32_t high_count = 0;
  code_range high[high_capacity];
  // From 256 up also the members of these classes (the search cannot
  // test them fast: a frozen set admits every character from 256 up).
  win_wctype_t high_classes = 0;

  void add(wchar_t ch) {
    const std::uint32_t c = std::uint32_t(ch);
    if (c < 256)
      low[c >> 5] |= 1u << (c & 31);
    else
      add_high(c, c);
  }
  void add_high(std::uint32_t first, std::uint32_t last) {
    if (high_any) return;
    if (high_count == high_capacity) return set_high_any();
    high[high_count++] = code_range{first < 256 ? 256 : first, last};
  }
  void add_high_classes(win_wctype_t mask) {
    if (!high_any) high_classes = win_wctype_t(high_classes | mask);
  }
  void set_high_any() {
    high_any = true;
    high_count = 0;
    high_classes = 0;
  }
  void add_all() {
    for (std::uint32_t &w : low) w = ~0u;
    set_high_any();
  }
  // Adds every character of `that`.
  void add_all_of(const char_bits &that) {
    for (int i = 0; i < 8; ++i) low[i] |= that.low[i];
    if (that.high_any) return set_high_any();
    add_high_classes(that.high_classes);
    for (std::uint32_t i = 0; i < that.high_count; ++i) add_high(that.high[i].first, that.high[i].last);
  }
  // How many of the codes below 256 the set holds.
  std::uint32_t low_count() const {
    std::uint32_t n = 0;
    for (std::uint32_t w : low) n += bits_in(w);
    return n;
  }
  // How many characters the set holds, roughly: low (its low_count()),
  // and at most 256 more from 256 up (all of them for any or a class there).
  std::uint32_t weight(std::uint32_t low) const {
    std::uint64_t high_part = high_any || high_classes != 0 ? 256 : 0;
    for (std::uint32_t i = 0; i < high_count && high_part < 256; ++i) high_part += high[i].last - high[i].first + 1ull;
    return low + std::uint32_t(high_part < 256 ? high_part : 256);
  }
  bool admits_all() const {
    if (!high_any) return false;
    for (std::uint32_t w : low)
      if (w != ~0u) return false;
    return true;
  }

  // True when no character belongs to both sets.
  bool disjoint(const char_bits &that) const {
    for (int i = 0; i < 8; ++i)
      if (low[i] & that.low[i]) return false;
    if (high_any) return !that.high_any && that.high_count == 0 && that.high_classes == 0;
    if (that.high_any) return high_count == 0 && high_classes == 0;
    if ((high_classes && that.high_count) || (that.high_classes && high_count)) return false;
    if (high_classes && that.high_classes && !classes_disjoint(high_classes, that.high_classes)) return false;
    for (std::uint32_t i = 0; i < high_count; ++i)
      for (std::uint32_t j = 0; j < that.high_count; ++j)
        if (high[i].first <= that.high[j].last && that.high[j].first <= high[i].last) return false;
    return true;
  }

  // Freezes the set into `out`; its ranges are copied with `alloc`
  // (count elements), sorted and merged. With list_few a set of one to
  // four characters also lists them (for the scan of start positions).
  template <class Alloc>
  void freeze(start_set &out, Alloc alloc, bool list_few = false) {
    for (int i = 0; i < 4; ++i) out.low[i] = std::uint64_t(low[2 * i]) | std::uint64_t(low[2 * i + 1]) << 32;
    out.high_any = high_any || high_classes != 0;
    out.ranges = nullptr;
    out.count = 0;
    out.few_count = 0;
    if (list_few && !out.high_any && high_count == 0) {
      std::uint32_t members = 0;
      for (int i = 0; i < 8 && members <= start_set::few_capacity; ++i) members += bits_in(low[i]);
      if (members <= start_set::few_capacity) {
        for (std::uint32_t i = 0; i < 8; ++i)
          for (std::uint32_t w = low[i]; w != 0; w &= w - 1)
            out.few[out.few_count++] = wchar_t(i * 32 + std::uint32_t(std::countr_zero(w)));
      }
    }
    if (out.high_any || high_count == 0) return;
    std::sort(high, high + high_count, [](const code_range &a, const code_range &b) { return a.first < b.first; });
    code_range *p = alloc(high_count);
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < high_count; ++i) {
      if (n != 0 && std::uint64_t(p[n - 1].last) + 1 >= high[i].first)
        p[n - 1].last = std::max(p[n - 1].last, high[i].last);
      else
        p[n++] = high[i];
    }
    out.ranges = p;
    out.count = n;
  }
};

// The sets of a fixed-width beginning, one per character, at most capacity
// (or a lower limit). A slot is cleared only when it is handed out, so an
// unused prefix costs nothing to make.
class fixed_prefix {
 public:
  static constexpr std::size_t capacity = 16;

  explicit fixed_prefix(std::size_t limit = capacity) : m_limit(limit < capacity ? limit : capacity) {}

  // The slot of the next character's set, empty, or null when the prefix
  // is full.
  char_bits *next() { return m_count < m_limit ? ::new (&m_slots[m_count++].bits) char_bits : nullptr; }
  std::size_t size() const { return m_count; }
  // Slots the prefix can still hand out.
  std::size_t room() const { return m_limit - m_count; }
  char_bits &operator[](std::size_t i) { return m_slots[i].bits; }
  const char_bits &operator[](std::size_t i) const { return m_slots[i].bits; }

 private:
  union slot {
    slot() {}
    char_bits bits;
  };
  slot m_slots[capacity];
  std::size_t m_count = 0;
  std::size_t m_limit;
};

// The set a scan gathers, with the scan's bookkeeping.
class first_chars : public char_bits {
 public:
  bool can_end = false;  // some path ends without consuming, or nothing is known

  // Unknown: every character, and the path may end here.
  void add_unknown() {
    add_all();
    can_end = true;
  }

  // Visit bookkeeping: false when the node was seen already in this scan
  // or the scan has used up its visits (then it gives up: unknown).
  bool enter(const void *node) {
    if (std::find(m_visited, m_visited + m_cvisited, node) != m_visited + m_cvisited) return false;
    if (m_cvisited == visit_limit) {
      add_unknown();
      return false;
    }
    m_visited[m_cvisited++] = node;
    return true;
  }

 private:
  static constexpr std::size_t visit_limit = 64;
  const void *m_visited[visit_limit];
  std::size_t m_cvisited = 0;
};

}  // namespace detail
}  // namespace regex
