// The XML library beside expat, pugixml and libxml2, in the same run, on two
// generated 10 MB UTF-8 documents: "items" (elements, attributes, text,
// references, mostly ASCII) and "records_zh" (Chinese records: attributes
// on every element, a third of the characters from U+4E00 up, references,
// CDATA, mixed content, comments). Each benchmark runs on both:
//   - TreeBuild: UTF-8 bytes to a tree. Ours reads the bytes with the
//     reader that finds the markup in them and decodes each name and text
//     into the tree, so the decode is included (OursNoDecode starts from
//     the whole text decoded before); TreeBuildPaired builds ours and
//     pugixml's in turns and gives the median of their ratios, which a
//     busy machine disturbs least;
//   - TreeDestroy: destroying the tree built from the document;
//   - PeakMemory: the most heap in use while the tree is built, beyond what
//     was in use before: for ours everything the load allocates (the
//     reader's window included), and (OursNoDecode) for the tree alone from
//     the decoded text made before, as the others' UTF-8 bytes are;
//   - PullRead: every node of the document read with the pull reader
//     (ours from the UTF-8 bytes, and from the decoded text) and with
//     expat's push parser;
//   - Depth: a million elements loaded flat and at depth 999, and a chain
//     of 50,000 elements built by code against as many side by side.
// Seven smaller documents of other shapes (dense markup, deep nesting, long
// attribute lists, Chinese attribute values, characters beyond U+FFFF,
// texts longer than the tree's storage blocks, Chinese records in dense
// markup) are checked alike, and only
// TreeBuildPaired runs on them: the cost per node and per character where
// the two catalogues do not show it. Three small documents of about
// 2.5 KB (a configuration, settings whose values hold URLs with
// references, rows whose attribute names share their first bytes) are
// loaded many times by ours and pugixml in turns (SmallLoad: the time of
// one load and the ratio; SmallPeak: one load's peak heap): the fixed
// cost of a load and its cost per node.
// Before anything is timed, every contender's result is reduced to one
// checksum of its content (names, attributes, trimmed texts, comments in document
// order); a contender that disagrees stops the run.
// Every time is measured as the thread's CPU time. At the end the medians
// are printed as ratios, ours divided by theirs.
// The documents are made in xml_documents.cpp, the content checksums in
// xml_checksums.cpp, the heap counted in xml_heap.cpp; this file holds the
// contenders and the benchmarks. --count (scripts/bench-compare) counts the
// instructions of our tree loads instead of timing anything.
// Run: bench_xml [--benchmark_filter=TreeBuild] [--malloc_default]
//   (--benchmark_enable_random_interleaving=true spreads the repetitions of
//   all contenders over the run, which evens out a busy machine)
#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/instruction_count.h"
#include "bench/xml_checksums.h"
#include "bench/xml_documents.h"
#include "bench/xml_heap.h"
#include "platform/text/codepage.h"
#include "utils/xml/xml.h"

namespace {

using benchxml::Checksum;
using benchxml::ChecksumLibxml2;
using benchxml::ChecksumOurs;
using benchxml::ChecksumOursPull;
using benchxml::ChecksumPugi;
using benchxml::Doc;
using benchxml::Documents;
using benchxml::PeakHeap;

// The document of the benchmark that runs.
size_t g_document = 0;
const std::string &Document() { return Documents()[g_document].bytes; }

// --- the contenders ------------------------------------------------------------------

std::wstring Decode(const std::string &bytes) { return MultiByteToWide(CP_UTF8, bytes); }

std::unique_ptr<pcutil::CXmlElement> OursLoad(const std::wstring &text) { return pcutil::LoadXmlRoot(text); }

std::unique_ptr<pcutil::CXmlElement> OursBuild(const std::string &bytes) {
  pcutil::CXmlReader reader(bytes.data(), bytes.size());
  return pcutil::LoadXmlRoot(reader);
}

std::unique_ptr<pugi::xml_document> PugiBuild(const std::string &bytes) {
  auto doc = std::make_unique<pugi::xml_document>();
  // Comments kept, as ours and libxml2 keep them.
  if (!doc->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8))
    return nullptr;
  return doc;
}

xmlDocPtr Libxml2Build(const std::string &bytes) {
  return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", XML_PARSE_NONET);
}

// Every node through the pull reader, as a caller reads it: the kind, the
// value and each attribute.
size_t OursPull(pcutil::CXmlReader &reader) {
  std::wstring name, value;
  size_t seen = 0;
  while (reader.Read()) {
    const std::wstring v = reader.GetValue();
    seen += v.size() + static_cast<size_t>(reader.GetNodeType());
    for (int i = 0, count = reader.GetAttributeCount(); i < count; ++i) {
      reader.GetAttribute(i, name, value);
      seen += name.size() + value.size();
    }
  }
  return seen;
}

// expat: the same reading, as handlers. With a checksum, text is gathered
// between tags and trimmed as the others are.
struct ExpatState {
  size_t seen = 0;
  Checksum *sum = nullptr;
  std::string text;
  int depth = 0;  // the trees hold what lies inside the root element
};

void FlushText(ExpatState &s) {
  if (!s.sum) return;
  s.sum->Text(s.text);
  s.text.clear();
}

void XMLCALL ExpatStart(void *data, const XML_Char *name, const XML_Char **atts) {
  auto &s = *static_cast<ExpatState *>(data);
  s.seen += strlen(name);
  for (const XML_Char **a = atts; *a; a += 2) s.seen += strlen(a[0]) + strlen(a[1]);
  ++s.depth;
  if (!s.sum) return;
  FlushText(s);
  s.sum->Mark(Checksum::kStart);
  s.sum->Utf8(name);
  for (const XML_Char **a = atts; *a; a += 2) {
    s.sum->Mark(Checksum::kAttrName);
    s.sum->Utf8(a[0]);
    s.sum->Mark(Checksum::kAttrValue);
    s.sum->Utf8(a[1]);
  }
}

void XMLCALL ExpatEnd(void *data, const XML_Char *name) {
  auto &s = *static_cast<ExpatState *>(data);
  s.seen += strlen(name);
  --s.depth;
  if (!s.sum) return;
  FlushText(s);
  s.sum->Mark(Checksum::kEnd);
}

void XMLCALL ExpatComment(void *data, const XML_Char *text) {
  auto &s = *static_cast<ExpatState *>(data);
  s.seen += strlen(text);
  if (!s.sum || s.depth == 0) return;
  FlushText(s);
  s.sum->Mark(Checksum::kComment);
  s.sum->Utf8(text);
}

void XMLCALL ExpatText(void *data, const XML_Char *text, int length) {
  auto &s = *static_cast<ExpatState *>(data);
  s.seen += static_cast<size_t>(length);
  if (s.sum) s.text.append(text, static_cast<size_t>(length));
}

size_t ExpatPull(const std::string &bytes, Checksum *sum) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  ExpatState state;
  state.sum = sum;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
  XML_SetCharacterDataHandler(parser, ExpatText);
  XML_SetCommentHandler(parser, ExpatComment);
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok ? state.seen : 0;
}

// --- benchmarks ---------------------------------------------------------------------------

// Times are the thread's CPU time (user and kernel, page faults included),
// so other work on a shared machine does not enter them.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
};

double Seconds(double since) { return Clock::now() - since; }

void SetBytes(benchmark::State &state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
}

void BM_Decode(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    std::wstring text = Decode(Document());
    benchmark::DoNotOptimize(text.data());
    state.SetIterationTime(Seconds(start));
  }
  SetBytes(state);
}

void BM_TreeBuild_Ours(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto root = OursBuild(Document());
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(root.get());
  }
  SetBytes(state);
}

void BM_TreeBuild_OursNoDecode(benchmark::State &state) {
  const std::wstring text = Decode(Document());
  for (auto _ : state) {
    const auto start = Clock::now();
    auto root = OursLoad(text);
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(root.get());
  }
  SetBytes(state);
}

void BM_TreeBuild_Pugixml(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto doc = PugiBuild(Document());
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(doc.get());
  }
  SetBytes(state);
}

// Ours and pugixml's tree builds in turns, both in every iteration and
// each first in every other one, so a shared machine's changing load falls
// on both alike: the counter per_pugixml is the median of the iterations'
// ratios, ours divided by pugixml's; the time is ours.
void BM_TreeBuildPaired_Ours(benchmark::State &state) {
  std::vector<double> ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double ours = 0, theirs = 0;
    auto buildOurs = [&ours] {
      const auto start = Clock::now();
      auto root = OursBuild(Document());
      ours = Seconds(start);
      benchmark::DoNotOptimize(root.get());
    };
    auto buildTheirs = [&theirs] {
      const auto start = Clock::now();
      auto doc = PugiBuild(Document());
      theirs = Seconds(start);
      benchmark::DoNotOptimize(doc.get());
    };
    if (oursFirst) {
      buildOurs();
      buildTheirs();
    } else {
      buildTheirs();
      buildOurs();
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(ours);
    if (theirs > 0) ratios.push_back(ours / theirs);
  }
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["per_pugixml"] = ratios[ratios.size() / 2];
  }
  SetBytes(state);
}

void BM_TreeBuild_Libxml2(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    xmlDocPtr doc = Libxml2Build(Document());
    state.SetIterationTime(Seconds(start));
    xmlFreeDoc(doc);
  }
  SetBytes(state);
}

void BM_TreeDestroy_Ours(benchmark::State &state) {
  for (auto _ : state) {
    auto root = OursBuild(Document());
    const auto start = Clock::now();
    root.reset();
    state.SetIterationTime(Seconds(start));
  }
}

void BM_TreeDestroy_Pugixml(benchmark::State &state) {
  for (auto _ : state) {
    auto doc = PugiBuild(Document());
    const auto start = Clock::now();
    doc.reset();
    state.SetIterationTime(Seconds(start));
  }
}

void BM_TreeDestroy_Libxml2(benchmark::State &state) {
  for (auto _ : state) {
    xmlDocPtr doc = Libxml2Build(Document());
    const auto start = Clock::now();
    xmlFreeDoc(doc);
    state.SetIterationTime(Seconds(start));
  }
}

template <class Build, class Free>
void PeakOf(benchmark::State &state, Build build, Free release) {
  double megabytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto result = [&] {
      PeakHeap peak;
      auto built = build();
      megabytes = peak.Megabytes();
      return built;
    }();
    state.SetIterationTime(Seconds(start));
    release(result);
  }
  state.counters["peak_MB"] = megabytes;
}

void BM_PeakMemory_Ours(benchmark::State &state) {
  PeakOf(
      state, [] { return OursBuild(Document()); }, [](auto &root) { root.reset(); });
}

// The tree alone: the decoded text exists before, as the UTF-8 bytes do for
// the others (each library's input in the form it takes).
void BM_PeakMemory_OursNoDecode(benchmark::State &state) {
  const std::wstring text = Decode(Document());
  PeakOf(
      state, [&] { return OursLoad(text); }, [](auto &root) { root.reset(); });
}

void BM_PeakMemory_Pugixml(benchmark::State &state) {
  PeakOf(
      state, [] { return PugiBuild(Document()); }, [](auto &doc) { doc.reset(); });
}

void BM_PeakMemory_Libxml2(benchmark::State &state) {
  PeakOf(
      state, [] { return Libxml2Build(Document()); }, [](xmlDocPtr doc) { xmlFreeDoc(doc); });
}

// A small document loaded many times, as a program loads its settings:
// each iteration loads (and destroys) it kSmallLoads times, ours and
// pugixml's in turns as in TreeBuildPaired; the counter us_per_load is the
// time of one of ours, per_pugixml the median of the iterations' ratios.
// SmallPeak measures one load's peak heap.
constexpr int kSmallLoads = 2000;
template <class Build>
double SmallLoads(Build build) {
  const auto start = Clock::now();
  for (int i = 0; i < kSmallLoads; ++i) {
    auto tree = build(Document());
    benchmark::DoNotOptimize(tree.get());
  }
  return Seconds(start);
}
void BM_SmallLoad_Ours(benchmark::State &state) {
  std::vector<double> ratios;
  double total = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    double ours = 0, theirs = 0;
    if (oursFirst) {
      ours = SmallLoads(OursBuild);
      theirs = SmallLoads(PugiBuild);
    } else {
      theirs = SmallLoads(PugiBuild);
      ours = SmallLoads(OursBuild);
    }
    oursFirst = !oursFirst;
    total += ours;
    state.SetIterationTime(ours);
    if (theirs > 0) ratios.push_back(ours / theirs);
  }
  state.counters["us_per_load"] = total * 1e6 / (static_cast<double>(state.iterations()) * kSmallLoads);
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["per_pugixml"] = ratios[ratios.size() / 2];
  }
}
void BM_SmallPeak_Ours(benchmark::State &state) {
  PeakOf(
      state, [] { return OursBuild(Document()); }, [](auto &root) { root.reset(); });
}
void BM_SmallPeak_Pugixml(benchmark::State &state) {
  PeakOf(
      state, [] { return PugiBuild(Document()); }, [](auto &doc) { doc.reset(); });
}

void BM_PullRead_Ours(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    pcutil::CXmlReader reader(Document().data(), Document().size());
    benchmark::DoNotOptimize(OursPull(reader));
    state.SetIterationTime(Seconds(start));
  }
  SetBytes(state);
}

void BM_PullRead_OursNoDecode(benchmark::State &state) {
  const std::wstring text = Decode(Document());
  for (auto _ : state) {
    const auto start = Clock::now();
    pcutil::CXmlReader reader(text);
    benchmark::DoNotOptimize(OursPull(reader));
    state.SetIterationTime(Seconds(start));
  }
  SetBytes(state);
}

void BM_PullRead_Expat(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ExpatPull(Document(), nullptr));
    state.SetIterationTime(Seconds(start));
  }
  SetBytes(state);
}

// Depth: a million empty elements side by side, loaded flat under the root
// and at depth 999; and a chain built by code, each element the only child
// of the one before (ours only: the cost must not grow with depth).
std::wstring ManyElements(int depth) {
  std::wstring text;
  for (int i = 0; i < depth; ++i) text += L"<d>";
  for (int i = 0; i < 1000000; ++i) text += L"<e/>";
  for (int i = 0; i < depth; ++i) text += L"</d>";
  return text;
}

void LoadMany(benchmark::State &state, int depth) {
  const std::wstring text = ManyElements(depth);
  for (auto _ : state) {
    const auto start = Clock::now();
    auto root = OursLoad(text);
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(root.get());
  }
}

void BM_Depth_LoadFlat(benchmark::State &state) { LoadMany(state, 1); }
void BM_Depth_LoadAt999(benchmark::State &state) { LoadMany(state, 999); }

void BM_Depth_ChainOf50000(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      pcutil::CXmlElement root(L"r");
      pcutil::CXmlNode *node = &root;
      for (int i = 0; i < 50000; ++i) node = node->AppendChild(new pcutil::CXmlElement(L"n"));
    }
    state.SetIterationTime(Seconds(start));
  }
}

void BM_Depth_Flat50000(benchmark::State &state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      pcutil::CXmlElement root(L"r");
      for (int i = 0; i < 50000; ++i) root.AppendChild(new pcutil::CXmlElement(L"n"));
    }
    state.SetIterationTime(Seconds(start));
  }
}

// Every contender must hold the same content before its time means anything.
bool ChecksumsAgree() {
  std::map<std::string, uint64_t> sums;
  {
    auto root = OursBuild(Document());
    sums["ours tree"] = root ? ChecksumOurs(root.get()) : 0;
  }
  {
    pcutil::CXmlReader reader(Document().data(), Document().size());
    sums["ours pull reader"] = ChecksumOursPull(reader);
  }
  {
    auto root = OursLoad(Decode(Document()));
    sums["ours tree, decoded"] = root ? ChecksumOurs(root.get()) : 0;
  }
  {
    auto doc = PugiBuild(Document());
    sums["pugixml"] = doc ? ChecksumPugi(doc->document_element()) : 0;
  }
  {
    xmlDocPtr doc = Libxml2Build(Document());
    sums["libxml2"] = doc ? ChecksumLibxml2(xmlDocGetRootElement(doc)) : 0;
    xmlFreeDoc(doc);
  }
  {
    Checksum sum;
    sums["expat"] = ExpatPull(Document(), &sum) ? sum.value() : 0;
  }
  bool agree = true;
  const std::wstring text = Decode(Document());
  size_t han = 0;
  for (wchar_t c : text) han += c >= 0x4E00;
  std::printf("document %s: %zu bytes of UTF-8, %zu characters, %.1f %% of them from U+4E00 up\n",
              Documents()[g_document].name, Document().size(), text.size(),
              text.empty() ? 0.0 : 100.0 * static_cast<double>(han) / static_cast<double>(text.size()));
  for (const auto &[who, value] : sums) {
    std::printf("content checksum %-18s %016llx\n", who.c_str(), static_cast<unsigned long long>(value));
    agree = agree && value == sums.begin()->second && value != 0;
  }
  return agree;
}

// Collects the medians (or the single runs) and prints ours against theirs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      Result &r = results_[run.run_name.function_name];
      r.time = run.GetAdjustedRealTime();
      auto peak = run.counters.find("peak_MB");
      if (peak != run.counters.end()) r.peak = peak->second.value;
      auto perLoad = run.counters.find("us_per_load");
      if (perLoad != run.counters.end()) r.perLoad = perLoad->second.value;
      auto paired = run.counters.find("per_pugixml");
      if (paired != run.counters.end()) r.paired = paired->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Doc &doc : Documents()) {
      if (doc.shape) continue;
      suffix_ = std::string("/") + doc.name;
      std::printf("\n%-34s %12s %10s\n", ("ours / theirs (medians), " + std::string(doc.name)).c_str(), "ours",
                  "ratio");
      DocumentRatios();
    }
    std::printf("\n%-34s %12s %10s\n", "tree build in turns, other shapes", "ours", "ratio");
    for (const Doc &doc : Documents()) {
      if (!doc.shape || doc.small) continue;
      suffix_ = std::string("/") + doc.name;
      PairedRatio(doc.name);
    }
    for (const Doc &doc : Documents()) {
      if (!doc.small) continue;
      suffix_ = std::string("/") + doc.name;
      std::printf("\n%-34s %12s %10s\n", ("small document, " + std::string(doc.name)).c_str(), "ours", "ratio");
      SmallRatios();
    }
    suffix_.clear();
    std::printf("\n");
    Ratio("Depth", "LoadAt999", "LoadFlat", false);
    Ratio("Depth", "ChainOf50000", "Flat50000", false);
  }

 private:
  void DocumentRatios() {
    Ratio("TreeBuild", "Ours", "Pugixml", false);
    PairedRatio();
    Ratio("TreeBuild", "Ours", "Libxml2", false);
    Ratio("TreeBuild", "OursNoDecode", "Pugixml", false);
    Ratio("TreeDestroy", "Ours", "Pugixml", false);
    Ratio("TreeDestroy", "Ours", "Libxml2", false);
    Ratio("PeakMemory", "Ours", "Pugixml", true);
    Ratio("PeakMemory", "OursNoDecode", "Pugixml", true);
    Ratio("PeakMemory", "Ours", "Libxml2", true);
    Ratio("PullRead", "Ours", "Expat", false);
    Ratio("PullRead", "OursNoDecode", "Expat", false);
  }
  // One load's time and peak heap, ours against pugixml's.
  void SmallRatios() {
    auto a = results_.find("BM_SmallLoad_Ours" + suffix_);
    if (a != results_.end() && a->second.paired > 0)
      std::printf("%-34s %10.2f us %9.2fx\n", "SmallLoad Ours/Pugixml, in turns", a->second.perLoad, a->second.paired);
    auto b = results_.find("BM_SmallPeak_Pugixml" + suffix_);
    a = results_.find("BM_SmallPeak_Ours" + suffix_);
    if (a != results_.end() && b != results_.end() && b->second.peak > 0)
      std::printf("%-34s %10.1f KB %9.2fx\n", "SmallPeak Ours/Pugixml", a->second.peak * 1024,
                  a->second.peak / b->second.peak);
  }
  struct Result {
    double time = 0, peak = 0, paired = 0, perLoad = 0;
  };
  void Ratio(const std::string &task, const std::string &ours, const std::string &theirs, bool memory) {
    auto a = results_.find("BM_" + task + "_" + ours + suffix_),
         b = results_.find("BM_" + task + "_" + theirs + suffix_);
    if (a == results_.end() || b == results_.end()) return;
    const double x = memory ? a->second.peak : a->second.time, y = memory ? b->second.peak : b->second.time;
    if (y <= 0) return;
    std::printf("%-34s %10.2f %s %9.2fx\n", (task + " " + ours + "/" + theirs).c_str(), x, memory ? "MB" : "ms", x / y);
  }
  // The median of the paired iterations' ratios (BM_TreeBuildPaired_Ours).
  void PairedRatio(const char *label = "TreeBuild Ours/Pugixml, in turns") {
    auto a = results_.find("BM_TreeBuildPaired_Ours" + suffix_);
    if (a == results_.end() || a->second.paired <= 0) return;
    std::printf("%-34s %10.2f ms %9.2fx\n", label, a->second.time, a->second.paired);
  }
  std::map<std::string, Result> results_;
  std::string suffix_;  // the document of the ratios being printed
};

void Register() {
  struct Entry {
    const char *name;
    void (*fn)(benchmark::State &);
  } entries[] = {
      {"BM_Decode", BM_Decode},
      {"BM_TreeBuild_Ours", BM_TreeBuild_Ours},
      {"BM_TreeBuild_OursNoDecode", BM_TreeBuild_OursNoDecode},
      {"BM_TreeBuild_Pugixml", BM_TreeBuild_Pugixml},
      {"BM_TreeBuild_Libxml2", BM_TreeBuild_Libxml2},
      {"BM_TreeBuildPaired_Ours", BM_TreeBuildPaired_Ours},
      {"BM_TreeDestroy_Ours", BM_TreeDestroy_Ours},
      {"BM_TreeDestroy_Pugixml", BM_TreeDestroy_Pugixml},
      {"BM_TreeDestroy_Libxml2", BM_TreeDestroy_Libxml2},
      {"BM_PeakMemory_Ours", BM_PeakMemory_Ours},
      {"BM_PeakMemory_OursNoDecode", BM_PeakMemory_OursNoDecode},
      {"BM_PeakMemory_Pugixml", BM_PeakMemory_Pugixml},
      {"BM_PeakMemory_Libxml2", BM_PeakMemory_Libxml2},
      {"BM_PullRead_Ours", BM_PullRead_Ours},
      {"BM_PullRead_OursNoDecode", BM_PullRead_OursNoDecode},
      {"BM_PullRead_Expat", BM_PullRead_Expat},
      {"BM_SmallLoad_Ours", BM_SmallLoad_Ours},
      {"BM_SmallPeak_Ours", BM_SmallPeak_Ours},
      {"BM_SmallPeak_Pugixml", BM_SmallPeak_Pugixml},
      {"BM_Depth_LoadFlat", BM_Depth_LoadFlat},
      {"BM_Depth_LoadAt999", BM_Depth_LoadAt999},
      {"BM_Depth_ChainOf50000", BM_Depth_ChainOf50000},
      {"BM_Depth_Flat50000", BM_Depth_Flat50000},
  };
  // Every benchmark but the depth ones runs once on each document (on the
  // shapes only TreeBuildPaired), named after it.
  for (const Entry &e : entries) {
    const bool perDocument = std::strncmp(e.name, "BM_Depth", 8) != 0;
    const bool onShapes = std::strcmp(e.name, "BM_TreeBuildPaired_Ours") == 0;
    const bool onSmall = std::strncmp(e.name, "BM_Small", 8) == 0;
    for (size_t d = 0; d < (perDocument ? Documents().size() : 1); ++d) {
      if (Documents()[d].small != onSmall) continue;
      if (Documents()[d].shape && !onShapes && !onSmall) continue;
      const std::string name = perDocument ? std::string(e.name) + "/" + Documents()[d].name : e.name;
      auto *b = benchmark::RegisterBenchmark(name.c_str(),
                                             [fn = e.fn, d](benchmark::State &state) {
                                               g_document = d;
                                               fn(state);
                                             })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
      if (std::strncmp(e.name, "BM_PeakMemory", 13) == 0 || std::strncmp(e.name, "BM_SmallPeak", 12) == 0)
        b->Iterations(1);
      // Each destruction needs a build first that is not timed: a fixed count.
      if (std::strncmp(e.name, "BM_TreeDestroy", 14) == 0) b->Iterations(20);
    }
  }
}

// --count: the instructions of loading each document into a tree from its
// UTF-8 bytes (what TreeBuild_Ours times), the trees kept until the runs
// end; a document gets `runs` loads for each 2.5 KB of it, at least one.
bool CountLoads(const benchcount::CountOptions &options) {
  for (const Doc &doc : Documents()) {
    if (!options.Wants(doc.name)) continue;
    const int runs = static_cast<int>(std::max<size_t>(1, options.runs * 2500 / doc.bytes.size()));
    std::vector<std::unique_ptr<pcutil::CXmlElement>> trees;
    trees.reserve(static_cast<size_t>(runs) + 1);
    if (!benchcount::CountInstructions(std::string("TreeBuild_Ours/") + doc.name, runs,
                                       [&] { trees.push_back(OursBuild(doc.bytes)); }))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  // Freed memory stays with the C library for every contender. By default
  // it maps blocks of more than 32 MB (our decoded text) afresh on every
  // allocation and trims the heap after large frees, so the contender with
  // the largest buffers would pay the kernel's zeroing of new pages on each
  // repetition while the others reuse theirs. --malloc_default keeps the
  // default behaviour.
  bool tuneMalloc = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--malloc_default") == 0) {
      tuneMalloc = false;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  if (tuneMalloc) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  const benchcount::CountOptions count = benchcount::TakeCountOptions(argc, argv);
  if (count.runs) return CountLoads(count) ? 0 : 1;
  std::printf("malloc: %s\n", tuneMalloc ? "freed memory kept (M_MMAP_THRESHOLD, M_TRIM_THRESHOLD)" : "default");
  xmlInitParser();
  for (g_document = 0; g_document < Documents().size(); ++g_document) {
    if (!ChecksumsAgree()) {
      std::fprintf(stderr, "bench_xml: the contenders disagree on the content of document %s\n",
                   Documents()[g_document].name);
      return 1;
    }
  }
  Register();
  // Medians of five repetitions unless the command line says otherwise.
  std::vector<char *> args(argv, argv + argc);
  bool repetitions = false;
  for (char *a : args) repetitions = repetitions || std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  static char kRepetitions[] = "--benchmark_repetitions=5";
  static char kAggregates[] = "--benchmark_report_aggregates_only=true";
  if (!repetitions) {
    args.push_back(kRepetitions);
    args.push_back(kAggregates);
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;  // plain text: no colour codes in saved output
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
