// HTML-to-UBB conversion on well-formed and on malformed HTML of growing size.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/system/scriptcontrol.h"
#include "utils/text/html2ubb.h"

namespace {

// Repeats `piece` until the text holds `bytes` characters.
CString Repeat(const wchar_t *piece, size_t bytes) {
  std::wstring text;
  while (text.size() < bytes) text += piece;
  return CString(text.c_str(), static_cast<int>(text.size()));
}

// Well-formed markup with every kind of tag the rules know.
const wchar_t kWellFormed[] =
    L"<p class=\"x\"><b>Price</b> <font color=red size=3>9000</font> <a href=\"q.htm\" target=\"_blank\">quote</a>"
    L"<br/><span style=\"color:#f00\">up</span> <img src=\"i.png\" border=\"0\"><ul><li>a</li></ul>&nbsp;&amp;</p>";
// Mostly text between a few tags, in ASCII and in CJK characters: the same
// markup with as many characters of text, so the two compare per character.
const wchar_t kAsciiText[] =
    L"<p>The price of the coin rose by three percent <b>today</b>, and <font color=red>the market</font> "
    L"was calm all day long.<br/>Traders expect more of the same next week.</p>";
const wchar_t kCjkText[] =
    L"<p>\u6bd4\u7279\u5e01\u4eca\u65e5\u884c\u60c5\u4e0a\u6da8\u767e\u5206\u4e4b\u4e09\uff0c\u5e02"
    L"\u573a\u6210\u4ea4\u6d3b\u8dc3<b>\u4eca\u5929</b>\uff0c<font color=red>\u5e02\u573a\u884c"
    L"\u60c5</font>\u5168\u5929\u5e73\u7a33\u8fd0\u884c\u3002<br/>\u4ea4\u6613\u8005\u9884\u8ba1"
    L"\u4e0b\u5468\u884c\u60c5\u5c06\u7ee7\u7eed\u4fdd\u6301\u5e73\u7a33\u3002</p>";
// Tags that are opened and never closed, so every pairing rule searches on to the end.
const wchar_t kUnclosed[] =
    L"<span style=\"color:red\">a <div class=\"htmlcode\">b <font color=red>c <a href=\"x.htm\">d "
    L"<img src=\"e.png <a href=mailto:f ";
// Brackets that never close: every tag rule scans on from each '<'.
const wchar_t kStrayBrackets[] = L"a < b <p x <br <script <ul <td <font size=2 <img src=x ";

void Convert(benchmark::State &state, const wchar_t *piece) {
  const CString html = Repeat(piece, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(Html2Ubb(html));
    } catch (const COleDispatchException &e) {
      state.SkipWithError(e.what());  // the script engine gave up (its step limit)
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->Arg(78 * 1024)->Arg(156 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(Convert, well_formed, kWellFormed)->Apply(Sizes);
BENCHMARK_CAPTURE(Convert, unclosed_tags, kUnclosed)->Apply(Sizes);
BENCHMARK_CAPTURE(Convert, stray_brackets, kStrayBrackets)->Apply(Sizes);
BENCHMARK_CAPTURE(Convert, ascii_text, kAsciiText)->Apply(Sizes);
BENCHMARK_CAPTURE(Convert, cjk_text, kCjkText)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
