/*
 * Starts a program in a forked child with a given argument list and environment, sends its output
 * to an optional log file, and ties its life to the starting thread through the parent-death
 * signal; the caller gets the pid and ends the child.
 */
#include "tests/support/daemon.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace testsupport {

pid_t StartDaemon(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &log) {
  std::vector<char *> rawArgs, rawEnv;
  // The pointer arrays point into the caller's strings, which stay alive in the child's copy of
  // memory until exec, and each ends with the nullptr execvpe needs.
  for (const auto &a : argv) rawArgs.push_back(const_cast<char *>(a.c_str()));
  rawArgs.push_back(nullptr);
  for (const auto &e : env) rawEnv.push_back(const_cast<char *>(e.c_str()));
  rawEnv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the signal was asked for.
    if (getppid() != parent) _exit(127);
    if (!log.empty()) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd < 0) _exit(127);
      // dup2 gives the new descriptors no close-on-exec flag, so stdout and stderr reach the
      // program while the opened fd itself closes at exec.
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    execvpe(rawArgs[0], rawArgs.data(), rawEnv.data());
    // execvpe only returns on failure, and this message lands in the log when one was named.
    dprintf(STDERR_FILENO, "cannot run %s: %s\n", rawArgs[0], strerror(errno));
    _exit(127);
  }
  return pid;
}

}  // namespace testsupport
