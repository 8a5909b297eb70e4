// A PulseAudio server of a test's own, with one null sink as its only output,
// listening on a socket in a temporary folder.
#pragma once

#include <sys/types.h>

#include "tests/support/sound_server.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class PulseServer : public SoundServer {
 public:
  // Starts the daemon and waits (up to 20 s) until it answers.
  PulseServer();
  // Ends the daemon (SIGTERM, then SIGKILL after 5 s). A test process that is
  // killed takes its daemon with it.
  ~PulseServer() override;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
