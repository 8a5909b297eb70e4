// The UTF-8 decoders against the decode of each character alone: through
// the code-page conversions (which decode whole texts with the blocks) and
// through every piece decoder this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/utf8decode.h"

namespace {

// Long input goes through the decoder's runs of ASCII; cut into pieces too
// short for those, it must decode to the same characters. Each piece, valid
// or not, stands at every offset within sixteen bytes, and the whole runs
// past the decoder's internal buffer.
TEST(Utf8Decode, LongUtf8DecodesAsItsShortPieces) {
  const std::string pieces[] = {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xFF", "\xE4\xB8", "\x80", "\x7F"};
  for (const std::string &piece : pieces) {
    std::string whole;
    std::wstring expected;
    for (int run = 0; whole.size() < 6000; run = (run + 1) % 37) {
      const std::string ascii(static_cast<size_t>(run), static_cast<char>('a' + run % 26));
      whole += ascii + piece;
      expected += MultiByteToWide(CP_UTF8, ascii) + MultiByteToWide(CP_UTF8, piece);
    }
    EXPECT_EQ(MultiByteToWide(CP_UTF8, whole), expected) << testing::PrintToString(piece);
    std::wstring out(whole.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, whole.data(), static_cast<int>(whole.size()), out.data(),
                                      static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(out, expected);
  }
}

// The edges of the two- to four-byte forms, valid and not, decode alike
// wherever they stand after a run of ASCII or of Chinese (inside a block of
// sixteen bytes, across its end, or after it; among three-byte characters
// the decoder takes four at a time) and with a run of ASCII behind them.
TEST(Utf8Decode, Utf8FormEdgesDecodeAtEveryPosition) {
  const wchar_t R = 0xFFFD;
  struct {
    const char *bytes;
    std::wstring expected;
  } cases[] = {
      {"\xC2\x80", {0x80}},
      {"\xDF\xBF", {0x7FF}},
      {"\xE0\xA0\x80", {0x800}},
      {"\xED\x9F\xBF", {0xD7FF}},
      {"\xEE\x80\x80", {0xE000}},
      {"\xEF\xBF\xBF", {0xFFFF}},
      {"\xE0\x9F\xBF", {R, R, R}},  // overlong
      {"\xED\xBF\xBF", {R, R, R}},  // surrogate
      {"\xE4\x41", {R, L'A'}},      // a lead without its trail bytes
      {"\xE4\xB8\x41", {R, L'A'}},
      {"\xC2\x41", {R, L'A'}},
      {"\xC1\xBF", {R, R}},  // overlong two-byte lead
      {"\xF0\x90\x80\x80", {0x10000}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\xF0\x8F\xBF\xBF", {R, R, R, R}},  // overlong
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x41", {R, L'A'}},     // a lead with two of its three trail bytes
  };
  const struct {
    const char *bytes;
    wchar_t character;
  } runs[] = {{"a", L'a'}, {"\xE4\xB8\xAD", 0x4E2D}};
  // Long enough that the decoder's blocks, not its careful path, meet the
  // edge.
  std::string after;
  while (after.size() < 40) after += "xyz";
  const std::wstring wideAfter(after.begin(), after.end());
  for (const auto &c : cases) {
    for (const auto &run : runs) {
      std::string in;
      std::wstring expected;
      for (size_t before = 0; before <= 40; ++before) {
        EXPECT_EQ(MultiByteToWide(CP_UTF8, in + c.bytes + after), expected + c.expected + wideAfter)
            << before << " before " << c.bytes;
        in += run.bytes;
        expected += run.character;
      }
    }
  }
}

// Text of every kind of character in random order, valid or not, decodes
// as its characters do one by one (pieces that short never reach the
// decoder's blocks of sixteen bytes): long runs of Chinese, ASCII between,
// two- and four-byte characters, and every sequence the blocks must leave
// to the careful path. No piece begins with a trail byte, so none joins the
// one before it.
TEST(Utf8Decode, MixedUtf8DecodesAsItsCharactersOneByOne) {
  const char *const pieces[] = {"a",
                                "<",
                                " ",
                                "\xE4\xB8\xAD",
                                "\xE6\x96\x87",
                                "\xEF\xBC\x8C",
                                "\xC3\xA9",
                                "\xDF\xBF",
                                "\xE0\xA0\x80",
                                "\xEF\xBF\xBF",
                                "\xF0\x9F\x98\x80",
                                "\xFF",
                                "\xC0\xAF",
                                "\xE0\x80\x80",
                                "\xED\xA0\x80",
                                "\xE4\xB8",
                                "\xC3",
                                "\xF4\x90\x80\x80",
                                "\xF0\x9F\x98"};
  constexpr size_t kPieces = sizeof pieces / sizeof *pieces;
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    std::string whole;
    std::wstring expected;
    // Mostly Chinese or mostly ASCII, with the rarer forms now and then.
    const uint32_t rare = 1 + static_cast<uint32_t>(round % 8) * 8;
    while (whole.size() < 3000) {
      const uint32_t r = next(100);
      const char *piece = r < rare                                 ? pieces[6 + next(kPieces - 6)]
                          : r < 50u + static_cast<uint32_t>(round) ? pieces[3 + next(3)]
                                                                   : pieces[next(3)];
      whole += piece;
      expected += MultiByteToWide(CP_UTF8, std::string(piece));
    }
    EXPECT_EQ(MultiByteToWide(CP_UTF8, whole), expected) << "round " << round;
  }
}

// A long text is decoded a thousand bytes or so at a time: a character,
// a cut-off character or a run of stray trail bytes across where a piece
// would end decodes as it does alone.
TEST(Utf8Decode, Utf8AcrossTheDecodersPiecesDecodesAsItself) {
  for (const char *across : {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "\x80\x80\x80\x80\x80\x80", "\xE4\xB8",
                             "\xF0\x9F\x98", "\xE4\xB8\xAD\x80\x80\x80\x80"}) {
    for (size_t before = 1012; before <= 1030; ++before) {
      const std::string whole = std::string(before, 'a') + across + std::string(200, 'b');
      const std::wstring expected =
          std::wstring(before, L'a') + MultiByteToWide(CP_UTF8, std::string(across)) + std::wstring(200, L'b');
      ASSERT_EQ(MultiByteToWide(CP_UTF8, whole), expected) << "after " << before << " bytes";
    }
  }
}

// A piece of a larger buffer decodes as that piece alone would, wherever
// it starts and ends (inside a character too) and whatever follows it, and
// writes nothing beyond the room it is given: through DecodeUtf8Padded and
// through each decoder behind it that this processor runs.
TEST(Utf8Decode, Utf8PiecesOfABufferDecodeAsThemselves) {
  std::string whole;
  for (const char *part :
       {"abc", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xBB\xB7\xE6\xA0\xBC\xE5\xB8\x82\xE5\x9C\xBA\xE4\xBA\xA4\xE6\x98\x93",
        "\xF0\x9F\x98\x80", "\xC3\xA9", "\xFF", "\xE4\xB8", "x", "\x80", "\xF0\x9F\x98", "0123456789abcdefghij",
        "\xED\xA0\x80", "\xC3", "\xE0\x80\xAF", "\xC0\xAF",
        // the bounds of each length: C2 80, DF BF, E0 A0 80, ED 9F BF, EF BF BF
        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF", "\xC3\xA9\xD0\x96\xC3\xA9\xD0\x96\xC3\xA9y",
        // long valid runs before a cut character and a surrogate, so that
        // the widest blocks meet them too
        "abcd market \xE4\xB8\xAD\xE6\x96\x87 data \xE4\xBB\xB7\xE6\xA0\xBC\xE4\xB8", "z",
        "\xE4\xB8\xAD\xE6\x96\x87 market \xE4\xBB\xB7\xE6\xA0\xBC data \xE5\xB8\x82\xE5\x9C\xBA\xED\xA0\x80",
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xBB\xB7\xE6\xA0\xBC "
        "\xE5\xB8\x82\xE5\x9C\xBA\xE4\xBA\xA4\xE6\x98\x93\xE4\xB8\xAD",
        // four-byte characters among the others, at their bounds (F0 90 80
        // 80, F4 8F BF BF), and their wrong forms inside valid text:
        // overlong, beyond U+10FFFF, a lead above F4
        "\xF0\x9F\x93\x88\xF0\x9F\x93\x89 BTC \xF0\x9F\x92\xB0 \xE4\xB8\xAD\xF0\xA0\x80\x80\xF0\xA0\x80\x81 up "
        "\xC3\xA9\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
        "\xF0\x9F\x98\x80\xF0\x8F\xBF\xBF ab \xF0\x9F\x98\x80\xF4\x90\x80\x80 cd \xF0\x9F\x98\x80\xF5\x80\x80\x80"})
    whole += part;
  // Runs longer than the widest block: Chinese, ASCII, two-byte and
  // four-byte characters.
  for (int i = 0; i < 20; ++i)
    whole +=
        "\xF0\x9F\x98\x80"
        "e"
        "\xF0\xA0\x80\x80";
  for (int i = 0; i < 30; ++i) whole += "\xE4\xBB\xB7\xE6\xA0\xBC";
  // Chinese runs broken by a surrogate and an overlong form (E0 9F BF),
  // deep inside a run of eight characters and at its edges.
  for (const char *wrong : {"\xED\xA0\x80", "\xE0\x9F\xBF", "\xED\xBF\xBF"})
    for (int before : {1, 5, 7, 8, 10}) {
      for (int i = 0; i < before; ++i) whole += "\xE5\xB8\x82";
      whole += wrong;
      whole += "\xE4\xBA\xA4\xE6\x98\x93\xE4\xB8\xAD";
    }
  whole += std::string(70, 'q');
  for (int i = 0; i < 40; ++i) whole += "\xD0\x96";
  whole += whole;
  constexpr wchar_t kUntouched = 0x5A5A5A;
  // Exactly the bytes the decoder may read: the sanitizer build sees a read
  // beyond them.
  const std::unique_ptr<char[]> padded(new char[whole.size() + kUtf8PaddedRead]);
  std::memcpy(padded.get(), whole.data(), whole.size());
  std::memset(padded.get() + whole.size(), '\xE4', kUtf8PaddedRead);
  std::vector<utf8_detail::PieceDecoder> decoders = {DecodeUtf8Padded};
  for (int level = 0; utf8_detail::PieceDecoder d = utf8_detail::PieceDecoderOf(level); ++level) decoders.push_back(d);
  for (size_t d = 0; d < decoders.size(); ++d) {
    for (size_t at = 0; at < whole.size(); ++at) {
      // Every length up to 80 from every byte; every length from the first
      // sixteen (pieces of several hundred bytes).
      const size_t longest = at < 16 ? whole.size() - at : std::min<size_t>(80, whole.size() - at);
      for (size_t length = 0; length <= longest; ++length) {
        const std::string piece = whole.substr(at, length);
        std::vector<wchar_t> out(length + kUtf8PaddedWrite + 4, kUntouched);
        const size_t written = decoders[d](padded.get() + at, length, out.data());
        ASSERT_EQ(std::wstring(out.data(), written), MultiByteToWide(CP_UTF8, piece))
            << "decoder " << d << " at " << at << " length " << length;
        for (size_t i = length + kUtf8PaddedWrite; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched);
      }
    }
  }
  EXPECT_GE(decoders.size(), 2u);
}

// Each decoder level on pieces at the very start and the very end of heap
// blocks of exactly the bytes it may read (the piece and kUtf8PaddedRead
// after it; the piece alone for level 0, which reads nothing beyond it),
// writing into exactly the room it is promised: the sanitizer build sees a
// read before the piece or beyond the block. The bytes after a piece are
// leads of each length, a trail byte or ASCII, which some decoders look at
// before choosing a path; the empty piece is among them. A level the
// processor lacks is skipped, saying so.
const char *const kLevelNames[] = {"WholeTexts", "Sse41Blocks", "Avx2Blocks", "Avx512Blocks"};
constexpr int kLevels = sizeof kLevelNames / sizeof *kLevelNames;

class Utf8PieceDecoderLevel : public testing::TestWithParam<int> {};

TEST_P(Utf8PieceDecoderLevel, PiecesAtTheEdgesOfHeapBlocksDecodeAsThemselves) {
  const int level = GetParam();
  const utf8_detail::PieceDecoder decode = utf8_detail::PieceDecoderOf(level);
  if (!decode)
    GTEST_SKIP() << "this processor does not run decoder level " << level << " (" << kLevelNames[level] << ")";
  const size_t readable = level == 0 ? 0 : kUtf8PaddedRead;
  std::string chinese, mixed, emoji;
  for (int i = 0; i < 30; ++i) chinese += "\xE4\xB8\xAD";
  for (int i = 0; i < 8; ++i) mixed += "ab\xE6\x96\x87\xC3\xA9";
  for (int i = 0; i < 6; ++i) emoji += "\xF0\x9F\x98\x80 ";
  const std::string texts[] = {"",
                               "a",
                               "\xE4\xB8\xAD",
                               chinese,
                               "abc" + chinese.substr(0, 24) + "x",
                               mixed,
                               emoji + std::string(40, 'z'),
                               "\xED\xA0\x80\xE4\xB8\xC0\xAF\xFF\x80" + chinese.substr(0, 9) + "\xF0\x9F\x98",
                               std::string(70, 'q')};
  for (const std::string &text : texts) {
    for (const char after : {'\xE4', '\xF0', '\xC3', '\x80', 'a'}) {
      // Pieces from the block's start (every length), then pieces to the
      // end of a block that holds the whole text (every start).
      for (int atEnd = 0; atEnd < 2; ++atEnd) {
        for (size_t cut = 0; cut <= text.size(); ++cut) {
          const size_t at = atEnd ? cut : 0, length = atEnd ? text.size() - cut : cut;
          const size_t size = at + length + readable;
          const std::unique_ptr<char[]> block(new char[size]);
          std::memcpy(block.get(), text.data(), at + length);
          std::memset(block.get() + at + length, after, readable);
          const std::unique_ptr<wchar_t[]> out(new wchar_t[length + kUtf8PaddedWrite]);
          const size_t written = decode(block.get() + at, length, out.get());
          ASSERT_EQ(std::wstring(out.get(), written), MultiByteToWide(CP_UTF8, text.substr(at, length)))
              << kLevelNames[level] << " at " << at << " length " << length << " of " << testing::PrintToString(text)
              << " before " << static_cast<int>(static_cast<unsigned char>(after));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Utf8PieceDecoderLevel, testing::Range(0, kLevels),
                         [](const testing::TestParamInfo<int> &info) { return std::string(kLevelNames[info.param]); });

// The levels above are all there are: a new one gets its name there.
TEST(Utf8Decode, EveryPieceDecoderLevelIsNamedInTheEdgeTest) {
  EXPECT_EQ(utf8_detail::PieceDecoderOf(kLevels), nullptr);
  EXPECT_NE(utf8_detail::PieceDecoderOf(0), nullptr);
}

// Whole texts in heap blocks of exactly their size, long enough that the
// code-page conversion decodes them in padded pieces and then to the end
// one character at a time: nothing is read beyond the text.
TEST(Utf8Decode, WholeTextsInExactHeapBlocksDecodeAsTheirCharacters) {
  for (const char *unit : {"\xE4\xB8\xAD", "a", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE4\xB8"}) {
    for (size_t size = 1100; size < 1200; size += 7) {
      std::string text;
      std::wstring expected;
      const std::wstring one = MultiByteToWide(CP_UTF8, std::string(unit));
      while (text.size() + std::strlen(unit) <= size) {
        text += unit;
        expected += one;
      }
      const std::unique_ptr<char[]> block(new char[text.size()]);
      std::memcpy(block.get(), text.data(), text.size());
      std::wstring out(text.size(), L'\0');
      const int n = MultiByteToWideChar(CP_UTF8, 0, block.get(), static_cast<int>(text.size()), out.data(),
                                        static_cast<int>(out.size()));
      ASSERT_GE(n, 0);
      out.resize(static_cast<size_t>(n));
      ASSERT_EQ(out, expected) << testing::PrintToString(std::string(unit)) << " up to " << size;
    }
  }
}

}  // namespace
