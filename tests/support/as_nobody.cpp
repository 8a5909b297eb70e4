/*
 * Runs a callback in a forked child that has dropped root for the nobody account, and hands the
 * child's exit code back to the parent.
 */
#include "tests/support/as_nobody.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

std::optional<int> RunAsNobody(const std::function<int()> &work) {
  if (geteuid() != 0) return std::nullopt;
  const passwd *nobody = getpwnam("nobody");
  // Without a nobody entry, a fixed fallback id is used for both user and group.
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Supplementary groups and the group go before the user, since once setuid gives up root the
    // child can no longer change them; 126 marks a failed drop.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    _exit(work());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 126) return std::nullopt;
  return code;
}

}  // namespace testsupport
