// The UTF-8 decoders against a plain decoder written here: every piece
// decoder level the processor runs, the padded entry that chooses among them
// and the code-page conversion of whole texts (lenient and strict). Each
// reads from a heap block of exactly the bytes it may read, the piece at the
// block's start and again at its end, and writes into exactly the room it
// is promised, so the sanitizer sees any read or write outside them. The
// input's first byte chooses the bytes after the piece and a place where
// the piece is also cut in two, and whether the text, repeated past a
// kilobyte and a bit, takes the conversion's path through the piece
// decoders too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/utf8decode.h"

namespace {

// Each maximal invalid subpart (a lead with the trail bytes it may take, or
// a lone byte) as one U+FFFD; `valid` says whether there was none.
std::wstring Reference(const unsigned char *s, size_t n, bool &valid) {
  std::wstring out;
  valid = true;
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    size_t need = 0;
    uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0Fu;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07u;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    size_t taken = 1;
    while (taken <= need && i + taken < n && s[i + taken] >= lo && s[i + taken] <= hi) {
      cp = cp << 6 | (s[i + taken] & 0x3Fu);
      lo = 0x80, hi = 0xBF;
      ++taken;
    }
    const bool whole = need != 0 && taken == need + 1;
    out += whole ? static_cast<wchar_t>(cp) : static_cast<wchar_t>(0xFFFD);
    valid = valid && whole;
    i += taken;
  }
  return out;
}

[[noreturn]] void Differ(const char *what, size_t at, size_t length) {
  std::fprintf(stderr, "%s decodes the piece at %zu of %zu bytes unlike the reference\n", what, at, length);
  std::abort();
}

// A heap block of exactly `before` + the piece + `after` bytes: the block's
// first `before` bytes are `lead`, the piece follows, then `after` bytes
// of `pad`.
std::unique_ptr<char[]> Block(const unsigned char *piece, size_t length, size_t before, unsigned char lead,
                              size_t after, unsigned char pad) {
  std::unique_ptr<char[]> block(new char[before + length + after]);
  std::memset(block.get(), lead, before);
  std::memcpy(block.get() + before, piece, length);
  std::memset(block.get() + before + length, pad, after);
  return block;
}

void CheckPiece(const char *name, utf8_detail::PieceDecoder decode, size_t readable, const unsigned char *piece,
                size_t length, unsigned char pad) {
  bool valid;
  const std::wstring expected = Reference(piece, length, valid);
  for (size_t before : {size_t{0}, size_t{1}}) {
    const std::unique_ptr<char[]> block = Block(piece, length, before, 0xE4, readable, pad);
    const std::unique_ptr<wchar_t[]> out(new wchar_t[length + kUtf8PaddedWrite]);
    const size_t written = decode(block.get() + before, length, out.get());
    if (expected.compare(0, expected.npos, out.get(), written) != 0) Differ(name, before, length);
  }
}

void CheckWhole(const unsigned char *text, size_t length) {
  bool valid;
  const std::wstring expected = Reference(text, length, valid);
  const std::unique_ptr<char[]> block = Block(text, length, 0, 0, 0, 0);
  if (MultiByteToWide(CP_UTF8, block.get(), length) != expected) Differ("MultiByteToWide", 0, length);
  if (length == 0) return;
  // Strict: the same characters, or a refusal exactly when the reference
  // met an invalid sequence.
  const std::unique_ptr<wchar_t[]> out(new wchar_t[length]);
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, block.get(), static_cast<int>(length), out.get(),
                                    static_cast<int>(length));
  if (valid ? expected.compare(0, expected.npos, out.get(), static_cast<size_t>(n > 0 ? n : 0)) != 0 : n != 0)
    Differ("strict MultiByteToWideChar", 0, length);
}

}  // namespace

// Says which levels this processor runs, so a run's log tells what it
// covered.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int levels = 0;
  while (utf8_detail::PieceDecoderOf(levels)) ++levels;
  std::fprintf(stderr, "utf8decode: piece decoder levels 0 to %d run on this processor\n", levels - 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  const unsigned char pads[] = {0xE4, 0xF0, 0xC3, 0x80, 'a', 0xED, 0xFF, 0x00};
  const unsigned char control = data[0];
  const unsigned char pad = pads[control & 7];
  const unsigned char *text = data + 1;
  const size_t length = size - 1;
  const size_t cut = length * (control >> 3) / 31;
  static const char *const names[] = {"level 0", "level 1", "level 2", "level 3", "level 4", "level 5"};
  for (int level = 0; level < 6; ++level) {
    const utf8_detail::PieceDecoder decode = utf8_detail::PieceDecoderOf(level);
    if (!decode) break;
    const size_t readable = level == 0 ? 0 : kUtf8PaddedRead;
    CheckPiece(names[level], decode, readable, text, length, pad);
    CheckPiece(names[level], decode, readable, text, cut, pad);
    CheckPiece(names[level], decode, readable, text + cut, length - cut, pad);
  }
  CheckPiece("DecodeUtf8Padded", DecodeUtf8Padded, kUtf8PaddedRead, text, length, pad);
  CheckPiece("DecodeUtf8Padded", DecodeUtf8Padded, kUtf8PaddedRead, text + cut, length - cut, pad);
  CheckWhole(text, length);
  if (length && control & 0x40) {  // for half the inputs: it costs as much as the rest
    std::string repeated;
    while (repeated.size() < 1100) repeated.append(reinterpret_cast<const char *>(text), length);
    CheckWhole(reinterpret_cast<const unsigned char *>(repeated.data()), repeated.size());
  }
  return 0;
}
