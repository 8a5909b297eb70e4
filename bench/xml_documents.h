// bench_xml's documents: generated, the same on every run.
#pragma once

#include <string>
#include <vector>

namespace benchxml {

// The documents, by the name that follows the benchmark's: every
// benchmark runs on the first two (`shape` false), only TreeBuildPaired on
// the others, and only the Small benchmarks on the small ones.
struct Doc {
  const char *name;
  std::string bytes;
  bool shape = false;
  bool small = false;
};
const std::vector<Doc> &Documents();

}  // namespace benchxml
