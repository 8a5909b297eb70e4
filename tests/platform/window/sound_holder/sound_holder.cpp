// A program that plays one sound and holds it: `sound_holder FILE FD` starts
// FILE with PlaySoundW (SND_ASYNC, no window backend, so it really plays),
// writes "playing" and a newline to descriptor FD, and waits. SIGUSR1 makes
// it exit(0), as the program's "退出" does; SIGINT ends it as Ctrl+C does.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/text/codepage.h"
#include "platform/window/sound.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  // A shell starts its background jobs with SIGINT ignored, and a child inherits
  // that; Ctrl+C is meant here, whatever started the test.
  signal(SIGINT, SIG_DFL);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);  // before any thread starts, so all inherit it
  if (!PlaySoundW(MultiByteToWide(CP_UTF8, argv[1]).c_str(), nullptr, SND_ASYNC | SND_FILENAME)) return 3;
  const std::string ready = "playing\n";
  if (write(std::atoi(argv[2]), ready.data(), ready.size()) != (ssize_t)ready.size()) return 4;
  int sig = 0;
  sigwait(&usr1, &sig);
  std::exit(0);
}
