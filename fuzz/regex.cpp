// The regex compiler and its two drivers: a pattern compiled for the
// recursive and for the iterative driver must be refused alike, or match,
// substitute and split every subject alike (or both give up on the step
// budget, which they count alike). The input: a byte of flags, then the
// pattern and the subject in UTF-8, split at the first NUL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "utils/regex/regex.h"

namespace {

// Small enough that one input runs in milliseconds in this build.
constexpr std::uint64_t kSteps = 20000;
constexpr size_t kLongestPattern = 256, kLongestSubject = 1024;

[[noreturn]] void Differ(const char *what, const std::wstring &recursive, const std::wstring &iterative) {
  std::fprintf(stderr, "the drivers differ in %s:\nrecursive: %ls\niterative: %ls\n", what, recursive.c_str(),
               iterative.c_str());
  std::abort();
}

// What a run left, as text: the groups' offsets, or the error.
template <class Run>
std::wstring Outcome(Run run) {
  try {
    return run();
  } catch (const regex::search_budget_exceeded &) {
    return L"budget";
  }
}

std::wstring Spans(const regex::match_results &results, const std::wstring &subject) {
  std::wstring out;
  for (const auto &r : results.m_records) {
    if (!r.matched) {
      out += L"(-)";
      continue;
    }
    out +=
        L"(" + std::to_wstring(r.first - subject.begin()) + L"," + std::to_wstring(r.second - subject.begin()) + L")";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The flags that change what a pattern means or how a search runs.
  static const regex::pattern_flags kFlags[] = {regex::IGNORECASE,    regex::ALLMATCHES,   regex::LINEANCHORS,
                                                regex::DOTALL,        regex::RIGHTMOST,    regex::FREESPACING,
                                                regex::EXPANDESCAPES, regex::KEEPALLGROUPS};
  regex::pattern_flags flags = regex::NOFLAGS;
  for (int bit = 0; bit < 8; ++bit)
    if (data[0] >> bit & 1) flags |= kFlags[bit];
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::wstring pattern = MultiByteToWide(CP_UTF8, rest.substr(0, nul));
  const std::wstring subject =
      nul == std::string::npos ? std::wstring() : MultiByteToWide(CP_UTF8, rest.substr(nul + 1));
  if (pattern.size() > kLongestPattern || subject.size() > kLongestSubject) return 0;

  const std::wstring substitution = L"<$1|$&>";
  std::string refusals[2];
  regex::rpattern *compiled[2] = {nullptr, nullptr};
  const regex::match_mode modes[2] = {regex::MODE_RECURSIVE, regex::MODE_ITERATIVE};
  for (int m = 0; m < 2; ++m) {
    try {
      compiled[m] = new regex::rpattern(pattern, substitution, flags, modes[m]);
      compiled[m]->set_step_budget(kSteps);
    } catch (const regex::bad_regexpr &e) {
      refusals[m] = e.what();
    }
  }
  if (refusals[0] != refusals[1] || !compiled[0] != !compiled[1])
    Differ("compiling", MultiByteToWide(CP_UTF8, refusals[0]), MultiByteToWide(CP_UTF8, refusals[1]));
  if (!compiled[0]) return 0;
  if (compiled[0]->visible_group_count() != compiled[1]->visible_group_count()) Differ("groups", L"", L"");

  std::wstring matches[2], substituted[2], pieces[2];
  for (int m = 0; m < 2; ++m) {
    const regex::rpattern &pat = *compiled[m];
    matches[m] = Outcome([&] {
      regex::match_results results;
      pat.match(subject, results);
      return Spans(results, subject);
    });
    substituted[m] = Outcome([&] {
      std::wstring text = subject;
      regex::subst_results results;
      const size_t count = pat.substitute(text, results);
      return std::to_wstring(count) + L":" + text;
    });
    pieces[m] = Outcome([&] {
      std::vector<std::wstring> parts;
      pat.split(subject, parts, -1);
      std::wstring out;
      for (const std::wstring &p : parts) out += p + L"|";
      return out;
    });
    delete compiled[m];
  }
  if (matches[0] != matches[1]) Differ("match", matches[0], matches[1]);
  if (substituted[0] != substituted[1]) Differ("substitute", substituted[0], substituted[1]);
  if (pieces[0] != pieces[1]) Differ("split", pieces[0], pieces[1]);
  return 0;
}
