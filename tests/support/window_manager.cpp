/*
 * Starts openbox as a child process on a given X display and answers questions about the windows
 * it manages by running xprop and parsing its text output. The constructor spawns openbox,
 * respawns it whenever it exits early, and polls the root window until _NET_SUPPORTING_WM_CHECK
 * names a window; if that fails, error_ gets a message that includes openbox's own output, read
 * back from a temporary log file. The free functions each run one xprop query, and NotAbove
 * combines two of them into a check with a readable report. SharedDesktop keeps one X server and
 * one WindowManager per program in function-local statics.
 */
#include "tests/support/window_manager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/deadline.h"
#include "tests/support/scoped_env.h"
#include "tests/support/x_server.h"

// Needed to copy the current environment into the child's environment list.
extern char **environ;

namespace testsupport {

namespace {

// What xprop prints for properties of `target` ("-root" or "-id 0x..."); a
// tool that gets no answer from the X server ends after 20 s.
std::string Xprop(const std::string &display, const std::string &target, const std::string &properties) {
  // Stderr is discarded, so a failed query returns an empty string, which every parser below
  // treats as "no such property".
  const std::string cmd =
      "timeout -k 5 20 xprop -display " + display + " " + target + " -notype " + properties + " 2>/dev/null";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The window ids after "window id # " in xprop's answer.
std::vector<unsigned long> WindowIds(const std::string &answer) {
  std::vector<unsigned long> ids;
  const size_t at = answer.find("window id # ");
  if (at == std::string::npos) return ids;
  // Skips the 12 characters of the marker. Each word after it is read as hex, and strtoul stops at
  // a trailing comma. For example, "window id # 0x1a00003, 0x1c00007" gives {0x1a00003,
  // 0x1c00007}.
  std::istringstream list(answer.substr(at + 12));
  std::string item;
  while (list >> item) ids.push_back(std::strtoul(item.c_str(), nullptr, 16));
  return ids;
}

// Formats a window id the way xprop's -id option takes it, for example 0x1a00003.
std::string Hex(unsigned long window) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", window);
  return buf;
}

}  // namespace

// Starting a client right after the server said it accepts them fails now
// and then on a busy machine: openbox then ends at once ("Failed to open the
// display"), and is started again, within one deadline for it all.
WindowManager::WindowManager(const std::string &display) {
  // DISPLAY comes first, and any inherited DISPLAY is dropped, so openbox sees only the test's
  // display.
  std::vector<std::string> env = {"DISPLAY=" + display};
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
  std::vector<char *> envp;
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // What it says goes to a file, for the report when it does not start.
  char log[] = "/tmp/openbox-log-XXXXXX";
  // mkstemp replaces the X's with a unique suffix in place. If it fails, log_ stays empty and the
  // error report quotes no output.
  const int fd = mkstemp(log);
  if (fd >= 0) log_ = log;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fd >= 0) {
    // Each start gets the same open file for stdout and stderr, so the log collects the output of
    // all starts in order.
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
  }
  // The default configuration as installed, whatever the user's own says.
  const char *argv[] = {"openbox", "--config-file", "/etc/xdg/openbox/rc.xml", nullptr};
  int starts = 0, status = 0;
  // The lambda is polled every 100 ms for up to 20 s. It returns true to stop: either on a spawn
  // failure, with error_ set, or once the window manager has claimed the screen.
  const bool managing = WaitUntil(
      [&] {
        // Reaps an openbox that has exited. This keeps its exit status in `status` and makes the
        // next branch start a new one.
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        if (pid_ <= 0) {
          ++starts;
          if (posix_spawnp(&pid_, "openbox", &actions, nullptr, const_cast<char **>(argv), envp.data()) != 0) {
            pid_ = -1;
            error_ = "openbox could not be started (is it installed?)";
            // A failed spawn will not succeed on retry, so the wait ends at once.
            return true;
          }
          // A fresh process has not set the property yet, so the check waits for the next poll.
          return false;
        }
        return !WindowIds(Xprop(display, "-root", "_NET_SUPPORTING_WM_CHECK")).empty();
      },
      std::chrono::seconds(20), [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  posix_spawn_file_actions_destroy(&actions);
  if (fd >= 0) close(fd);
  // Success requires both the property and a process that is still running. Otherwise the log is
  // read for the report.
  if (!error_.empty() || (managing && pid_ > 0)) return;
  std::ifstream in(log_);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  error_ = "openbox did not manage the screen of " + display + " within 20 s (started " + std::to_string(starts) +
           " times, last status " + std::to_string(status) + "); it said: " + said;
}

WindowManager::~WindowManager() {
  EndChild(pid_);
  if (!log_.empty()) unlink(log_.c_str());
}

// The ids keep xprop's order, bottom to top.
std::vector<unsigned long> StackingOrder(const std::string &display) {
  return WindowIds(Xprop(display, "-root", "_NET_CLIENT_LIST_STACKING"));
}

unsigned long ActiveWindow(const std::string &display) {
  const std::vector<unsigned long> ids = WindowIds(Xprop(display, "-root", "_NET_ACTIVE_WINDOW"));
  return ids.empty() ? 0 : ids.front();
}

unsigned long TransientFor(const std::string &display, unsigned long window) {
  const std::vector<unsigned long> ids = WindowIds(Xprop(display, "-id " + Hex(window), "WM_TRANSIENT_FOR"));
  return ids.empty() ? 0 : ids.front();
}

std::string WindowTitle(const std::string &display, unsigned long window) {
  const std::string answer = Xprop(display, "-id " + Hex(window), "_NET_WM_NAME");
  // The title follows ` = "` and runs to the last quote. For an empty title, `NAME = ""`, close is
  // open + 4, so the substring is empty. With only one quote, close is open + 3 and the function
  // returns {}.
  const size_t open = answer.find(" = \"");
  const size_t close = answer.rfind('"');
  if (open == std::string::npos || close <= open + 3) return {};
  return answer.substr(open + 4, close - open - 4);
}

std::string NotAbove(const std::string &display, unsigned long window, unsigned long owner) {
  // A window id of 0 means the caller has no window yet, so the check fails before any query is
  // made.
  if (!window || !owner) return "a window is not realised yet";
  const unsigned long transientFor = TransientFor(display, window);
  const std::vector<unsigned long> order = StackingOrder(display);
  const auto at = std::find(order.begin(), order.end(), window), ownerAt = std::find(order.begin(), order.end(), owner);
  // The report is built before the check, so every failing case carries both ids and both
  // positions, with -1 for a window missing from the list.
  char text[256];
  std::snprintf(text, sizeof text, "WM_TRANSIENT_FOR 0x%lx (owner 0x%lx); stacking position %ld, owner's %ld",
                transientFor, owner, at == order.end() ? -1L : long(at - order.begin()),
                ownerAt == order.end() ? -1L : long(ownerAt - order.begin()));
  // Positions count from the bottom. A window at index 1 with its owner at index 2 is below the
  // owner and fails the check.
  if (transientFor != owner || at == order.end() || ownerAt == order.end() || at < ownerAt) return text;
  return {};
}

// The statics are built on the first call only, and startToolkit is used from that call alone;
// later calls just repeat the stored result and reason. They are destroyed in reverse order at
// exit, so DISPLAY is restored and openbox ends before the X server does.
std::string SharedDesktop(std::string *why, bool (*startToolkit)()) {
  static XServer x;
  static std::unique_ptr<WindowManager> wm;
  static std::string error;
  static const bool ready = [startToolkit] {
    if (x.display().empty()) {
      error = "Xvfb did not start";
      return false;
    }
    wm = std::make_unique<WindowManager>(x.display());
    if (!wm->error().empty()) {
      error = wm->error();
      return false;
    }
    // This is static so DISPLAY stays set for the toolkit's lifetime. It is set before
    // startToolkit so the toolkit connects to this display.
    static const ScopedEnv display("DISPLAY", x.display());
    if (!startToolkit()) error = "the toolkit did not start on " + x.display();
    return error.empty();
  }();
  *why = error;
  return ready ? x.display() : std::string();
}

}  // namespace testsupport
