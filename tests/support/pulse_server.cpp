#include "tests/support/pulse_server.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/deadline.h"

namespace testsupport {

namespace {

// pactl on the server, bounded, with what it printed; -1 when it failed.
int Pactl(const std::string &address, const std::string &args, std::string *out) {
  return RunCommand("timeout -k 2 10 pactl -s " + address + " " + args + " 2>/dev/null", out);
}

}  // namespace

PulseServer::PulseServer() {
  const std::string socket = dir_.File("native");
  // No default script (-n): only the protocol socket and the null sink load,
  // never a device of the machine. Its home, runtime and configuration folders
  // are the test's, so it neither meets the user's server nor leaves files.
  std::vector<std::string> env = {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path(),
                                  "XDG_CONFIG_HOME=" + dir_.path(), "PULSE_RUNTIME_PATH=" + dir_.path(),
                                  std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  std::vector<std::string> args = {"pulseaudio",
                                   "-n",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--use-pid-file=no",
                                   "--log-level=error",
                                   "-L",
                                   "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                   "-L",
                                   "module-null-sink sink_name=tickora_test"};
  std::vector<char *> rawArgs, rawEnv;
  for (auto &a : args) rawArgs.push_back(a.data());
  rawArgs.push_back(nullptr);
  for (auto &e : env) rawEnv.push_back(e.data());
  rawEnv.push_back(nullptr);
  // The daemon never ends by itself (--exit-idle-time=-1): it is told to end
  // when the test's thread that started it does, so a test that is killed
  // (ctest's time-out) leaves no server behind.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execvpe(rawArgs[0], rawArgs.data(), rawEnv.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  const std::string address = "unix:" + socket;
  std::string out;
  if (WaitUntil([&] { return Pactl(address, "info", &out) == 0; }, std::chrono::seconds(20),
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); })) {
    address_ = address;
  } else {
    EndChild(pid_);
    pid_ = -1;
  }
}

PulseServer::~PulseServer() {
  if (pid_ > 0) EndChild(pid_);
}

std::string PulseServer::StreamList() const {
  std::string out;
  return Pactl(address_, "list sink-inputs", &out) == 0 ? out : std::string();
}

int PulseServer::StreamCount() const {
  std::string out;
  if (Pactl(address_, "list short sink-inputs", &out) != 0) return -1;
  int lines = 0;
  for (char c : out) lines += c == '\n';
  return lines;
}

}  // namespace testsupport
