// PlaySoundW against real sound servers with a null sink, started by the suite
// (PulseAudio, and PipeWire with its PulseAudio service): one stream at a time
// across replays, silence soon after the switch-off or the program's end and
// no stream left a little later; and through ALSA.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/text/codepage.h"
#include "platform/window/sound.h"
#include "tests/support/child_pipe.h"
#include "tests/support/deadline.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using testsupport::WaitUntil;

// A WAV file of `seconds` of a quiet 440 Hz tone, 8 kHz mono 16-bit.
std::string WavBytes(double seconds) {
  const uint32_t rate = 8000, samples = uint32_t(seconds * rate), dataBytes = samples * 2;
  std::string b;
  auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char *>(&v), 2); };
  b += "RIFF";
  u32(36 + dataBytes);
  b += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  b += "data";
  u32(dataBytes);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(1000 * std::sin(2 * M_PI * 440 * i / rate))));
  return b;
}

enum class Server { kPulseAudio, kPipeWire };
const char *Name(Server kind) { return kind == Server::kPulseAudio ? "PulseAudio" : "PipeWire"; }
void PrintTo(Server kind, std::ostream *os) { *os << Name(kind); }

// A fixture over a sound server of its own and a 25-s sound.
class SoundOnServer : public ::testing::Test {
 protected:
  void Start(Server kind) {
    if (kind == Server::kPulseAudio)
      server_ = std::make_unique<testsupport::PulseServer>();
    else
      server_ = std::make_unique<testsupport::PipeWireServer>();
    ASSERT_FALSE(server_->address().empty()) << "the sound server did not start: " << server_->failure();
    long_ = MultiByteToWide(CP_UTF8, dir_.Write("air.WAV", WavBytes(25)));
  }

  // Waits up to `limit` for the sink to hold `count` streams.
  bool StreamsBecome(int count, milliseconds limit) {
    return WaitUntil([&] { return server_->StreamCount() == count; }, limit);
  }
  // Waits up to `limit` for `count` of them to play (not corked).
  bool PlayingBecome(int count, milliseconds limit) {
    return WaitUntil([&] { return server_->PlayingStreamCount() == count; }, limit);
  }

  // The alarm's course: a 25-s sound replayed three times, then switched off.
  // The sink never holds two streams, and none plays 0.5 s after the switch-off.
  void ExpectOneSoundAtATime() {
    ASSERT_TRUE(PlaySoundW(long_.c_str(), nullptr, SND_ASYNC));
    ASSERT_TRUE(StreamsBecome(1, std::chrono::seconds(10))) << "the sound's stream on the sink";
    ASSERT_TRUE(PlayingBecome(1, std::chrono::seconds(10))) << "the sound's stream playing:\n" << server_->StreamList();
    for (int replay = 1; replay <= 3; ++replay) {
      std::this_thread::sleep_for(milliseconds(300));
      ASSERT_TRUE(PlaySoundW(long_.c_str(), nullptr, SND_ASYNC));
      int most = 0;
      for (int sample = 0; sample < 15; ++sample) most = std::max(most, server_->StreamCount());
      EXPECT_LE(most, 1) << "streams at once after replay " << replay << ":\n" << server_->StreamList();
      EXPECT_TRUE(StreamsBecome(1, std::chrono::seconds(10))) << "the stream of replay " << replay;
    }
    ASSERT_TRUE(PlaySoundW(nullptr, nullptr, SND_FILENAME));
    ExpectSilenceThenNoStream("the switch-off");
  }

  // What the user hears once a sound is ended: no stream plays (uncorked)
  // 0.5 s later, and the ended stream is gone within 10 s. A busy server may
  // list a silent (corked) stream for a while before it drops it.
  void ExpectSilenceThenNoStream(const std::string &after) {
    EXPECT_TRUE(PlayingBecome(0, milliseconds(500))) << "the sound still played 0.5 s after " << after << ":\n"
                                                     << server_->StreamList();
    EXPECT_TRUE(StreamsBecome(0, std::chrono::seconds(10)))
        << "the sound's stream was still listed 10 s after " << after << ":\n"
        << server_->StreamList();
  }

  std::unique_ptr<testsupport::SoundServer> server_;
  testsupport::TempDir dir_;
  std::wstring long_;
};

// The same course on each server, reached over the PulseAudio protocol.
class SoundServerTest : public SoundOnServer, public ::testing::WithParamInterface<Server> {
 protected:
  void SetUp() override { Start(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest, ::testing::Values(Server::kPulseAudio, Server::kPipeWire),
                         [](const ::testing::TestParamInfo<Server> &info) { return std::string(Name(info.param)); });

TEST_P(SoundServerTest, PlaysOneSoundAtATimeAndStopsOnTheNullSound) {
  testsupport::ScopedEnv pulse("PULSE_SERVER", server_->address());
  ExpectOneSoundAtATime();
}

// Where no sound server answers, the sound goes to ALSA's default device. Here
// that device is ALSA's PulseAudio plugin aimed at the test's PulseAudio
// server, so the streams that ALSA opens can be counted there.
class AlsaSoundTest : public SoundOnServer {
 protected:
  void SetUp() override { Start(Server::kPulseAudio); }
};

TEST_F(AlsaSoundTest, PlaysOneSoundAtATimeAndStopsOnTheNullSound) {
  testsupport::ScopedEnv pulse("PULSE_SERVER", "unix:" + dir_.File("no-server"));
  const std::string conf = dir_.Write("asound.conf",
                                      "</usr/share/alsa/alsa.conf>\n"
                                      "pcm.!default { type pulse server \"" +
                                          server_->address() +
                                          "\" }\n"
                                          "ctl.!default { type pulse server \"" +
                                          server_->address() + "\" }\n");
  testsupport::ScopedEnv alsa("ALSA_CONFIG_PATH", conf);
  ASSERT_TRUE(PlaySoundW(long_.c_str(), nullptr, SND_ASYNC));
  ASSERT_TRUE(StreamsBecome(1, std::chrono::seconds(10))) << "the sound's stream on the sink";
  EXPECT_NE(server_->StreamList().find("ALSA plug-in"), std::string::npos) << "the sound did not go through ALSA:\n"
                                                                           << server_->StreamList();
  ExpectOneSoundAtATime();
}

// A sound waited for returns at its end, TRUE, and a sound that ended holds no
// stream; a file that cannot be decoded fails; the alerts come from the sound theme.
TEST_P(SoundServerTest, SyncSoundEndsAndLeavesNoStream) {
  testsupport::ScopedEnv pulse("PULSE_SERVER", server_->address());
  const std::wstring shortSound = MultiByteToWide(CP_UTF8, dir_.Write("short.wav", WavBytes(0.3)));
  const std::wstring junk = MultiByteToWide(CP_UTF8, dir_.Write("junk.wav", "RIFF and no more"));
  EXPECT_TRUE(PlaySoundW(shortSound.c_str(), nullptr, SND_SYNC | SND_FILENAME));
  EXPECT_TRUE(StreamsBecome(0, std::chrono::seconds(5))) << "a finished sound still holds its stream";
  EXPECT_FALSE(PlaySoundW(junk.c_str(), nullptr, SND_SYNC | SND_FILENAME));
  EXPECT_TRUE(PlaySoundW(L"SystemExclamation", nullptr, SND_SYNC));

  ASSERT_TRUE(PlaySoundW(long_.c_str(), nullptr, SND_ASYNC));
  ASSERT_TRUE(StreamsBecome(1, std::chrono::seconds(10))) << "the sound's stream on the sink";
  EXPECT_TRUE(PlaySoundW(L"SystemAsterisk", nullptr, SND_SYNC)) << "an alert replaces the sound";
  EXPECT_TRUE(StreamsBecome(0, std::chrono::seconds(5))) << "the replaced sound still holds its stream";
}

// The program's end ends its sound: by exit(0) ("退出") and by Ctrl+C.
TEST_P(SoundServerTest, QuittingEndsTheSound) {
  testsupport::ScopedEnv pulse("PULSE_SERVER", server_->address());
  // ThreadSanitizer waits a second in a program's exit by default; what is
  // measured here is the program's own end.
  const char *tsan = std::getenv("TSAN_OPTIONS");
  testsupport::ScopedEnv tsanExit(
      "TSAN_OPTIONS", tsan ? std::optional<std::string>(std::string(tsan) + ":atexit_sleep_ms=0") : std::nullopt);
  const std::string file = WideToMultiByte(CP_UTF8, long_);
  for (int sig : {SIGUSR1, SIGINT}) {
    pid_t pid = -1;
    const std::string line =
        testsupport::SpawnForFirstLine({SOUND_HOLDER, file, "{fd}"}, std::chrono::seconds(20), &pid);
    ASSERT_EQ(line, "playing") << "sound_holder did not start its sound";
    EXPECT_TRUE(PlayingBecome(1, std::chrono::seconds(10))) << "the holder's stream playing on the sink:\n"
                                                            << server_->StreamList();
    kill(pid, sig);
    ExpectSilenceThenNoStream("the program was ended by signal " + std::to_string(sig));
    int status = 0;
    const bool ended = testsupport::WaitForExit(pid, std::chrono::seconds(10), &status);
    if (!ended) testsupport::EndChild(pid);
    ASSERT_TRUE(ended) << "sound_holder to end";
    if (sig == SIGUSR1)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  }
}

}  // namespace
