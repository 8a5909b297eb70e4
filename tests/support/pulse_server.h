// A PulseAudio server of a test's own, with one null sink as its only output,
// listening on a socket in a temporary folder. Clients reach it through
// PULSE_SERVER=address(); the test counts the streams that play to the sink.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

class PulseServer {
 public:
  // Starts the daemon and waits (up to 20 s) until it answers.
  PulseServer();
  // Ends the daemon (SIGTERM, then SIGKILL after 5 s). A test process that is
  // killed takes its daemon with it.
  ~PulseServer();
  PulseServer(const PulseServer &) = delete;
  PulseServer &operator=(const PulseServer &) = delete;

  // "unix:<folder>/native", or empty when the server did not start.
  const std::string &address() const { return address_; }

  // The playback streams (sink inputs) as `pactl list sink-inputs` lists them;
  // empty when there are none or pactl failed.
  std::string StreamList() const;
  // Their number, -1 when pactl failed.
  int StreamCount() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace testsupport
