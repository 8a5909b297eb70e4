/*
 * Wraps the pactl tool for a sound server address and reads its sink-input listings: the full
 * listing as text, the number of streams, and the number of streams that are not corked.
 */
#include "tests/support/sound_server.h"

#include "tests/support/command.h"

namespace testsupport {

int Pactl(const std::string &address, const std::string &args, std::string *out) {
  // pactl's labels ("Corked: no") in the untranslated form.
  return RunCommand("LC_ALL=C timeout -k 2 10 pactl -s " + address + " " + args + " 2>/dev/null", out);
}

std::string SoundServer::StreamList() const {
  std::string out;
  return Pactl(address_, "list sink-inputs", &out) == 0 ? out : std::string();
}

int SoundServer::StreamCount() const {
  std::string out;
  if (Pactl(address_, "list short sink-inputs", &out) != 0) return -1;
  int lines = 0;
  // The short listing gives one line per stream, so counting newlines counts streams.
  for (char c : out) lines += c == '\n';
  return lines;
}

int SoundServer::PlayingStreamCount() const {
  std::string out;
  if (Pactl(address_, "list sink-inputs", &out) != 0) return -1;
  int playing = 0;
  // Each match begins the next search one character further on, so every "Corked: no" label is
  // counted once.
  for (size_t at = out.find("Corked: no"); at != std::string::npos; at = out.find("Corked: no", at + 1)) ++playing;
  return playing;
}

}  // namespace testsupport
