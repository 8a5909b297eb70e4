// UTF-8 decoding for the code-page conversions (MultiByteToWideChar with
// CP_UTF8) and for readers that decode pieces of a larger buffer. The
// decoders take blocks of 16, 32 or 64 bytes where the processor has SSE4.1,
// AVX2 or AVX-512 (checked at run time, in every build) and one character
// at a time elsewhere; all of them decode alike, by the rules codepage.h
// states for invalid UTF-8.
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
