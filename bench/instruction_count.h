// Instruction counts of one operation, for comparing two builds of a library
// (scripts/bench-compare): unlike times, they hold on a busy machine and
// show a change of a percent. A bench program's --count mode runs each case
// `runs` times inside CountInstructions:
//   - under callgrind (valgrind --tool=callgrind --collect-atstart=no) the
//     runs alone are collected and dumped as a profile named after the case
//     (the script reads its totals);
//   - otherwise through the processor's counter (perf_event_open, user
//     space only), where the kernel and the processor offer it.
// Either way one line "count <case> <runs> <instructions or ->" is printed
// ("-" under callgrind, whose figure is in the dump).
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace benchcount {

// The processor's count of user-space instructions of this thread, or -1
// where none is offered (a virtual machine without counters, a kernel that
// forbids them).
class HardwareCounter {
 public:
  HardwareCounter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~HardwareCounter() {
    if (fd_ >= 0) close(fd_);
  }
  HardwareCounter(const HardwareCounter &) = delete;
  HardwareCounter &operator=(const HardwareCounter &) = delete;
  bool Works() const { return fd_ >= 0; }
  void Start() {
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  int64_t Stop() {
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    if (read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return -1;
    return static_cast<int64_t>(count);
  }

 private:
  int fd_ = -1;
};

// Runs `run` once untimed (first-touch costs), then `runs` times counted.
// False when no counter is at hand.
template <class Run>
bool CountInstructions(const std::string &name, int runs, Run run) {
  if (RUNNING_ON_VALGRIND) CALLGRIND_START_INSTRUMENTATION;
  run();
  if (RUNNING_ON_VALGRIND) {
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < runs; ++i) run();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    std::printf("count %s %d -\n", name.c_str(), runs);
    return true;
  }
  static HardwareCounter counter;
  if (!counter.Works()) {
    std::fprintf(stderr, "no instruction counter here: run under valgrind --tool=callgrind --collect-atstart=no\n");
    return false;
  }
  counter.Start();
  for (int i = 0; i < runs; ++i) run();
  const int64_t n = counter.Stop();
  if (n < 0) return false;
  std::printf("count %s %d %lld\n", name.c_str(), runs, static_cast<long long>(n));
  return true;
}

// The --count mode's arguments, taken out of the command line:
// "--count=N" (the runs of the smallest case; 0: not asked) and
// "--count_filter=REGEX" (the cases whose names it finds; all by default).
struct CountOptions {
  int runs = 0;
  std::string filter;
  bool Wants(const std::string &name) const { return filter.empty() || std::regex_search(name, std::regex(filter)); }
};
inline CountOptions TakeCountOptions(int &argc, char **argv) {
  CountOptions options;
  for (int i = 1; i < argc;) {
    if (std::strncmp(argv[i], "--count=", 8) == 0) {
      options.runs = std::max(1, std::atoi(argv[i] + 8));
    } else if (std::strncmp(argv[i], "--count_filter=", 15) == 0) {
      options.filter = argv[i] + 15;
    } else {
      ++i;
      continue;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  return options;
}

}  // namespace benchcount
