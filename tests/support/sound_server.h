// A sound server of a test's own that clients reach over the PulseAudio
// protocol (PULSE_SERVER=address()), with one null sink as its only output; the
// test counts the streams that play to it.
#pragma once

#include <string>

namespace testsupport {

class SoundServer {
 public:
  virtual ~SoundServer() = default;
  SoundServer(const SoundServer &) = delete;
  SoundServer &operator=(const SoundServer &) = delete;

  // "unix:<socket>", or empty when the server did not start.
  const std::string &address() const { return address_; }
  // When it did not start: what was waited for in vain, and what the server said.
  const std::string &failure() const { return failure_; }

  // The playback streams (sink inputs) as `pactl list sink-inputs` lists them;
  // empty when there are none or pactl failed.
  std::string StreamList() const;
  // Their number, -1 when pactl failed.
  int StreamCount() const;
  // The number of those that play, that is, are not corked (paused): what is
  // heard. -1 when pactl failed.
  int PlayingStreamCount() const;

 protected:
  SoundServer() = default;

  std::string address_;
  std::string failure_;
};

// The name of the null sink the servers play to.
inline constexpr const char *kNullSinkName = "tickora_test";

// pactl on the server at `address`, bounded, with what it printed in *out; its
// exit status, -1 when it failed to run.
int Pactl(const std::string &address, const std::string &args, std::string *out);

}  // namespace testsupport
