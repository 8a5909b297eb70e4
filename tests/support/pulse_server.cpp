#include "tests/support/pulse_server.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/daemon.h"
#include "tests/support/deadline.h"

namespace testsupport {

PulseServer::PulseServer() {
  const std::string socket = dir_.File("native");
  // No default script (-n): only the protocol socket and the null sink load,
  // never a device of the machine. Its home, runtime and configuration folders
  // are the test's, so it neither meets the user's server nor leaves files.
  // It never ends by itself (--exit-idle-time=-1), only with the test.
  pid_ = StartDaemon({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                      "--log-level=error", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                      "-L", std::string("module-null-sink sink_name=") + kNullSinkName},
                     {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.path(),
                      "PULSE_RUNTIME_PATH=" + dir_.path(),
                      std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")});
  if (pid_ < 0) {
    failure_ = "pulseaudio could not be started";
    return;
  }
  const std::string address = "unix:" + socket;
  std::string out;
  if (WaitUntil([&] { return Pactl(address, "info", &out) == 0; }, std::chrono::seconds(20),
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); })) {
    address_ = address;
  } else {
    failure_ = "pulseaudio did not answer within 20 s";
    EndChild(pid_);
    pid_ = -1;
  }
}

PulseServer::~PulseServer() {
  if (pid_ > 0) EndChild(pid_);
}

}  // namespace testsupport
