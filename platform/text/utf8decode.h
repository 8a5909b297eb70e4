// UTF-8 decoding for the code-page conversions (MultiByteToWideChar with
// CP_UTF8) and for readers that decode pieces of a larger buffer. Which
// decoder runs is checked on the processor at run time, in every build; all
// of them decode alike, by the rules codepage.h states for invalid UTF-8:
// - the whole-text decoder (piece decoder level 0; AppendUtf8Decoded in
//   strict mode, and for the last kilobyte or so of a text, whose pieces of
//   about 1 KiB before it go to the piece decoders): blocks of sixteen bytes
//   where the processor has SSSE3, one character at a time near the end,
//   for what the blocks do not take, and on processors without SSSE3;
// - pieces (DecodeUtf8Padded): level 1, blocks of 16 bytes (SSE4.1 and
//   POPCNT); level 2, of 32 (AVX2); level 3, of 64 (AVX-512 F, BW, VL and
//   VBMI2 with BMI2); the widest the processor has takes pieces beyond
//   sixteen bytes, level 1 the shorter ones.
// The tests (tests/platform/text/test_utf8decode.cpp) run each level the
// processor has and skip the others, naming them: level 0 runs everywhere
// (one character at a time alone beyond x86), level 1 on x86 processors
// with SSE4.1, level 2 on those with AVX2, level 3 on AVX-512 processors
// with VBMI2 (Intel from Ice Lake, AMD from Zen 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Appends the decode of `n` bytes of UTF-8 to `out`. Each maximal invalid
// subpart becomes one U+FFFD; in `strict` mode an invalid sequence stops the
// decode and returns false instead (what `out` then holds is unspecified).
bool AppendUtf8Decoded(const char *bytes, size_t n, bool strict, std::wstring &out);

// UTF-8 decoded a piece at a time, for a reader that finds the pieces in a
// larger buffer and decodes only them, each whole, as MultiByteToWide
// decodes them alone (a piece that ends inside a character decodes as at
// the end of the input). `bytes` stays readable for kUtf8PaddedRead bytes
// beyond `length`, and `out` has room for `length` + kUtf8PaddedWrite
// characters; those beyond the ones it returns may be written over.
// Returns the characters written.
constexpr size_t kUtf8PaddedRead = 48;
constexpr size_t kUtf8PaddedWrite = 16;
namespace utf8_detail {
size_t DecodePadded(const char *bytes, size_t length, wchar_t *out);
// The decoders behind DecodePadded, each of which decodes any piece alike,
// for tests that hold every one this processor runs to MultiByteToWide:
// level 0 the decoder of whole texts (which reads nothing beyond the
// piece), 1 blocks of sixteen bytes (SSE4.1), 2 of 32 (AVX2), 3 of 64
// (AVX-512 BW and VBMI2); null for a level the processor lacks or beyond
// the last.
using PieceDecoder = size_t (*)(const char *bytes, size_t length, wchar_t *out);
PieceDecoder PieceDecoderOf(int level);
#ifdef __SSE2__
// Sixteen bytes of ASCII written as sixteen characters.
inline void WidenSixteen(__m128i v, wchar_t *to) {
  static_assert(sizeof(wchar_t) == 4, "four characters in sixteen bytes");
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
  __m128i *w = reinterpret_cast<__m128i *>(to);
  _mm_storeu_si128(w, _mm_unpacklo_epi16(lo, zero));
  _mm_storeu_si128(w + 1, _mm_unpackhi_epi16(lo, zero));
  _mm_storeu_si128(w + 2, _mm_unpacklo_epi16(hi, zero));
  _mm_storeu_si128(w + 3, _mm_unpackhi_epi16(hi, zero));
}
#endif
}  // namespace utf8_detail
// Most names and values of markup are short and ASCII: those are widened
// here, without a call.
inline size_t DecodeUtf8Padded(const char *bytes, size_t length, wchar_t *out) {
#ifdef __SSE2__
  static_assert(kUtf8PaddedRead >= 16 && kUtf8PaddedWrite >= 16, "sixteen bytes read and written");
  if (length <= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    if (!(static_cast<unsigned>(_mm_movemask_epi8(v)) & ((1u << length) - 1))) {
      utf8_detail::WidenSixteen(v, out);
      return length;
    }
  }
#endif
  return utf8_detail::DecodePadded(bytes, length, out);
}
