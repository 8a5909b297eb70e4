// Starting a server program for a test: with an environment of the test's
// choosing only, and ending when the test does.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Starts `argv` (searched on PATH) with exactly the variables of `env`. Its
// output goes to the file `log` (appended to) when one is named. The child is
// sent SIGTERM when the thread that started it ends, so a test that is killed
// (ctest's time-out) leaves no server behind. Gives its pid, -1 when it could
// not be started; the caller ends it (EndChild).
pid_t StartDaemon(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                  const std::string &log = {});

}  // namespace testsupport
