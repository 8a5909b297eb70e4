// PipeWire with its PulseAudio service, as a test's own server: the pipewire
// daemon, the wireplumber session manager (which links streams to the sink)
// and pipewire-pulse, in a temporary folder that serves as their home, runtime
// and configuration folder, with one null sink as the only output.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/sound_server.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class PipeWireServer : public SoundServer {
 public:
  // Starts the daemons and waits (up to 20 s each) until pipewire answers,
  // pipewire-pulse answers, and the session manager has made the null sink
  // the default output.
  PipeWireServer();
  // Ends the daemons (SIGTERM, then SIGKILL after 5 s). A test process that is
  // killed takes them with it.
  ~PipeWireServer() override;

 private:
  // Starts the daemons; empty when they are ready, else what failed.
  std::string Start(const std::string &address);

  TempDir dir_;
  pid_t pipewire_ = -1, sessionManager_ = -1, pulse_ = -1;
};

}  // namespace testsupport
