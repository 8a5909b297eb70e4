// The reader's scanners over UTF-8 bytes, and the decoding of the pieces it
// finds there. A reader over UTF-8 finds the markup in the bytes themselves:
// every character the markup is made of is ASCII, and an ASCII byte is
// always a character of its own, so a piece between two markup characters
// decodes to exactly the characters the whole decoded text holds there.
// Only white space beyond ASCII (U+1680 to U+3000) needs a character
// decoded to be told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/utf8decode.h"
#include "utils/xml/detail/xmlpadding.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "utils/xml/xmlentity.h"
#include "utils/xml/xmlreader.h"

namespace pcutil {

// As the wide scanner of xmlentity.h, over NUL-terminated bytes; the
// decoded output is wide.
const char *XmlScanUntil(const char *p, const char *limit, char stop, bool unescape, std::wstring &out,
                         XmlScanOf<char> &scan);
// `p` begins with the ASCII `tag` (case-blind as the wide form is).
bool XmlStartsWith(const char *p, const char *tag, bool ignoreCase);

namespace xmlread {

// White space to the reader in ASCII: the blank and tab to CR (XmlIsSpace).
inline bool IsAsciiSpace(uint32_t c) { return c == ' ' || c - '\t' <= uint32_t{'\r' - '\t'}; }
// A byte that can lead the three bytes of white space beyond ASCII (U+1680
// to U+3000).
inline bool LeadsWideSpace(uint32_t c) { return c - 0xE1 <= 0xE3 - 0xE1; }

// 3 when the bytes at `p` (NUL-terminated) are a character beyond U+00FF
// that is white space to the reader, else 0.
inline size_t WideSpaceBytes(const char *p) {
  const unsigned lead = static_cast<unsigned char>(p[0]);
  if (!LeadsWideSpace(lead)) return 0;
  const unsigned c1 = static_cast<unsigned char>(p[1]);
  if ((c1 & 0xC0) != 0x80) return 0;
  const unsigned c2 = static_cast<unsigned char>(p[2]);
  if ((c2 & 0xC0) != 0x80) return 0;
  return XmlIsWideSpace(static_cast<wchar_t>(((lead & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F))) ? 3 : 0;
}

// The characters a text's end is trimmed of.
template <class Char>
inline bool Trimmed(Char c) {
  return c == '\t' || c == '\r' || c == ' ' || c == '\n';
}

// The code of one unit of either kind of text.
inline uint32_t Unit(wchar_t c) { return static_cast<uint32_t>(c); }
inline uint32_t Unit(char c) { return static_cast<unsigned char>(c); }
// Units below this are one character each that no test of the reader needs
// decoded: every character of a wide text; ASCII in UTF-8.
template <class Char>
inline constexpr uint32_t kPlain = sizeof(Char) == 1 ? 0x80u : 256u;

// How many units of white space to the reader stand at `p`: 0 or one
// character's.
inline size_t SpaceAt(const wchar_t *p) { return XmlIsSpace(*p) ? 1 : 0; }
inline size_t SpaceAt(const char *p) {
  // In ASCII the blank and tab to CR (XmlIsSpace); beyond it only the
  // characters of three bytes WideSpaceBytes tells.
  const uint32_t c = Unit(*p);
  if (IsAsciiSpace(c)) return 1;
  return LeadsWideSpace(c) ? WideSpaceBytes(p) : 0;
}

// Four characters (sixteen bytes) at a time while they lie before `limit`
// (the end of the text), one at a time beyond it or without a limit: every
// load stays inside the text, so every build (the address sanitizer's too)
// runs the same scan. The reader always knows the end of its text; the
// helpers that do not are not on its path. Inline: the reader scans
// every text and value with it.
#ifdef __SSE2__
// The bytes of the sixteen at `p` that are `a`, `b` (both splat) or the
// NUL, as bits.
inline unsigned HitsOfSixteen(const char *p, __m128i a, __m128i b) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)), _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
}
#endif

template <class Char>
inline const Char *FindFirst(const Char *p, const Char *limit, Char a, Char b) {
#ifdef __SSE2__
  if (limit) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (sizeof(Char) == 4) {
      const __m128i va = _mm_set1_epi32(static_cast<int>(a)), vb = _mm_set1_epi32(static_cast<int>(b));
      for (; p + 4 <= limit; p += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, va), _mm_cmpeq_epi32(v, vb)), _mm_cmpeq_epi32(v, zero));
        if (const int mask = _mm_movemask_ps(_mm_castsi128_ps(hit)))
          return p + __builtin_ctz(static_cast<unsigned>(mask));
      }
    } else {
      const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
      for (; p + 16 <= limit; p += 16)
        if (const unsigned mask = HitsOfSixteen(p, va, vb)) return p + __builtin_ctz(mask);
    }
  }
#endif
  while (*p != a && *p != b && *p != 0) ++p;
  return p;
}

// The same in the reader's text, which ends with a NUL at `limit`: over a
// UTF-8 window, which stays readable kUtf8PaddedRead bytes beyond its NUL,
// sixteen bytes at a time with no test of the end (a block that holds the
// NUL stops the scan, and lies in the window's room); over the caller's
// wide text as FindFirst.
inline const wchar_t *FindFirstInText(const wchar_t *p, const wchar_t *limit, wchar_t a, wchar_t b) {
  return FindFirst(p, limit, a, b);
}
inline const char *FindFirstInText(const char *p, [[maybe_unused]] const char *limit, char a, char b) {
#ifdef __SSE2__
  static_assert(xmlpad::kBlockRead <= xmlpad::kWindowRoom, "sixteen bytes from a position at or before the NUL");
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (;; p += 16)
    if (const unsigned mask = HitsOfSixteen(p, va, vb)) return p + __builtin_ctz(mask);
#else
  return FindFirst(p, limit, a, b);
#endif
}

// The bytes that end an attribute's value in UTF-8, one table for each
// quote: the quote, '&' and the NUL.
struct ValueEnds {
  bool at[256];
};
template <char kQuote>
inline constexpr ValueEnds kValueEnds = [] {
  ValueEnds ends{};
  ends.at[0] = ends.at['&'] = ends.at[static_cast<unsigned char>(kQuote)] = true;
  return ends;
}();
// The first byte from `p` that ends a value (`ends`, one of kValueEnds),
// or null when none of the first 32 does. A byte at a time, four to a
// step: most values of a document are short, and each byte's test is a
// predicted branch rather than a position that the next step waits for,
// as a position found sixteen bytes at a time is. The NUL stops the scan.
inline const char *ShortValueEnd(const char *p, const ValueEnds &ends) {
  // One byte at a time: never beyond the NUL.
  const auto *q = reinterpret_cast<const unsigned char *>(p);
  for (size_t step = 0; step < xmlpad::kShortValueRead / 4; ++step, p += 4, q += 4) {
    if (ends.at[q[0]]) return p;
    if (ends.at[q[1]]) return p + 1;
    if (ends.at[q[2]]) return p + 2;
    if (ends.at[q[3]]) return p + 3;
  }
  return nullptr;
}
// The end of an attribute's value in `quote` from `p`: the quote, '&' or
// the NUL. Short ones a byte at a time, longer ones then sixteen at a time
// (a text, which often runs long, is found sixteen at a time at once).
inline const wchar_t *FindValueEnd(const wchar_t *p, const wchar_t *limit, wchar_t quote) {
  return FindFirstInText(p, limit, quote, L'&');
}
inline const char *FindValueEnd(const char *p, const char *limit, char quote) {
  if (const char *end = ShortValueEnd(p, quote == '"' ? kValueEnds<'"'> : kValueEnds<'\''>)) return end;
  return FindFirstInText(p + xmlpad::kShortValueRead, limit, quote, '&');  // at or before the NUL
}

// The pieces decoded here lie in the reader's window, which stays readable
// for kUtf8PaddedRead bytes beyond any piece (platform/text/utf8decode.h).
//
// Appends the `n` bytes at `p`, decoded (invalid input as MultiByteToWide
// replaces it).
void AppendUtf8(std::wstring &out, const char *p, size_t n);
// When the `n` bytes at `p` are an XML name of ASCII characters alone (as
// most names are): writes them to `out` as n characters and returns true,
// so a name met first is widened and checked in one pass. False for any
// other bytes (then `out` holds nothing of use): the caller decodes them
// and asks XmlIsName. As DecodeUtf8Padded, it may read kUtf8PaddedRead
// bytes beyond the n and write kUtf8PaddedWrite characters beyond them.
#ifdef __SSE2__
// The bytes of the sixteen in `v` that may stand in an ASCII XML name, by
// bit; `start` takes those that may begin one. Letters, '_' and ':' start
// a name, and those, digits, '-' and '.' continue it; no byte beyond ASCII
// is any of them.
inline unsigned AsciiNameBytes(__m128i v, unsigned &start) noexcept {
  const __m128i caseBit = _mm_set1_epi8(0x20), underscore = _mm_set1_epi8('_'), colon = _mm_set1_epi8(':'),
                minus = _mm_set1_epi8('-'), dot = _mm_set1_epi8('.');
  // (x - first - 128) as a signed byte is below -128 + count exactly for
  // x in [first, first + count).
  auto in = [](__m128i x, char first, char count) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(-first - 128))),
                          _mm_set1_epi8(static_cast<char>(-128 + count)));
  };
  const __m128i starts = _mm_or_si128(in(_mm_or_si128(v, caseBit), 'a', 26),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, underscore), _mm_cmpeq_epi8(v, colon)));
  const __m128i name = _mm_or_si128(_mm_or_si128(starts, in(v, '0', 10)),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, minus), _mm_cmpeq_epi8(v, dot)));
  start = static_cast<unsigned>(_mm_movemask_epi8(starts));
  return static_cast<unsigned>(_mm_movemask_epi8(name));
}
inline bool WidenAsciiName(const char *p, size_t n, wchar_t *out) noexcept {
  if (n == 0) return false;
  static_assert(xmlpad::kBlockRead <= xmlpad::kWindowRoom && xmlpad::kBlockWrite <= xmlpad::kCharRoom,
                "sixteen bytes read and characters written beyond the name at most");
  // Sixteen bytes at a time. The last block's bytes beyond the name are
  // read and written, not tested (the caller's padding).
  for (size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    unsigned start;
    const unsigned mask = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
    if ((AsciiNameBytes(v, start) & mask) != mask) return false;
    if (i == 0 && !(start & 1)) return false;
    utf8_detail::WidenSixteen(v, out + i);
  }
  return true;
}
#else
bool WidenAsciiName(const char *p, size_t n, wchar_t *out) noexcept;
#endif

// A text's references in UTF-8 bytes, written in the bytes themselves
// before the text is decoded: then its decode is that of a text without
// references, in one piece. A reference's character in UTF-8 takes no more
// bytes than the reference, and, as a whole sequence that starts with a
// lead byte or is ASCII, decodes as itself next to whatever stands before
// and after it, so the decode is the one that decoding the runs between
// references apart would give.
//
// The references of the text from `p` (on its first '&') up to '<'
// written in UTF-8 over themselves, what follows each moved up behind it,
// once the text's end is trimmed (a reference ends with ';', so a blank it
// makes stays); returns the '<' and sets `end` to the end of the text as
// it now stands. Null, with nothing written, when the text holds anything
// the byte form does not take: a malformed reference, one to a surrogate
// alone (which only the wide text holds), or an end before '<'; the
// caller then reads the text as before, and that tells which. Nothing is
// kept between the two passes, so a text costs no allocation. `p` lies in
// the reader's window, which is scanned sixteen bytes at a time.
const char *WriteReferences(char *p, const char *limit, char *&end);
// The same for an attribute's value from `value` (its first reference at
// `at`) up to `stop` (its quote), not trimmed, copied into other memory at
// `to` in one pass: what it writes there counts only once the stop is
// found, so nothing needs checking first. `to` has room for the value and fifteen
// bytes beyond it (runs are copied sixteen bytes at a time). Returns the
// stop and sets `end` to the end of what was written; null as
// WriteReferences.
const char *CopyWithReferences(const char *value, const char *at, const char *limit, char stop, char *to, char *&end);

}  // namespace xmlread

}  // namespace pcutil
