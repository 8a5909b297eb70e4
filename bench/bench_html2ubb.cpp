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

}  // namespace

BENCHMARK_MAIN();
