// Runs a piece of a test in a child process without root's rights (the user
// nobody), so that permission bits hold for it as they do for a user.
#pragma once

#include <functional>
#include <optional>

namespace testsupport {

// Forks, drops to nobody's user and group and exits with what `work`
// returns (0 to 125). The child's exit code; nullopt when no child without
// root's rights could be started (not root, or the drop failed).
std::optional<int> RunAsNobody(const std::function<int()> &work);

}  // namespace testsupport
