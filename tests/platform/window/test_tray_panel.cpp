// The tray icon in a real panel: Xfce's status tray, a StatusNotifierItem host
// that opens an item's menu only from the item's dbusmenu object. A program
// holding its icon as the monitor does shows it there; a right click on it
// through the X server opens the program's menu, and its "退出" ends the
// program with status 0. The suite runs its own X server, session bus and
// panel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"
#include "tests/support/xfce_panel.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;

// A child with the test's environment plus `extraEnv` (which wins), its
// output in `log`; ended when the object goes.
class Child {
 public:
  Child(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv, const std::string &log) {
    std::vector<std::string> env(extraEnv);
    for (char **e = environ; *e; ++e) env.push_back(*e);
    std::vector<char *> args, envp;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (Running()) testsupport::EndChild(pid_, 2s);
  }
  bool started() const { return pid_ > 0; }
  bool Running() {
    if (pid_ <= 0 || reaped_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit) {
  return testsupport::WaitUntil(done, limit, [] { std::this_thread::sleep_for(100ms); });
}

void Xdotool(const std::string &display, const std::string &args) {
  const std::string cmd = "DISPLAY=" + display + " timeout -k 5 20 xdotool " + args + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The bus log holds a GetLayout call to the menu at /MenuBar and its answer:
// the panel has the item's menu.
bool MenuFetched(const std::string &busLog) {
  static const std::regex call(
      "sender=(:[0-9.]+) -> destination=\\S+ serial=([0-9]+) path=/MenuBar; "
      "interface=com\\.canonical\\.dbusmenu; member=GetLayout");
  for (auto it = std::sregex_iterator(busLog.begin(), busLog.end(), call); it != std::sregex_iterator(); ++it) {
    const std::string answer = "method return time=[0-9.]+ sender=\\S+ -> destination=" +
                               std::regex_replace((*it)[1].str(), std::regex("\\."), "\\.") +
                               " serial=[0-9]+ reply_serial=" + (*it)[2].str() + "\\b";
    if (std::regex_search(busLog.begin() + it->position(), busLog.end(), std::regex(answer))) return true;
  }
  return false;
}

TEST(TrayPanel, RightClickOpensTheProgramsMenuAndItsExitEndsTheProgram) {
  testsupport::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  testsupport::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  testsupport::XfcePanel panel(x.display(), bus.address());
  ASSERT_EQ(panel.error(), "");
  testsupport::TempDir dir;

  // What passes on the bus between the panel and the program's menu.
  const std::string busLog = dir.File("bus.txt");
  Child monitor({"dbus-monitor", "--address", bus.address(), "type='method_call',interface='com.canonical.dbusmenu'",
                 "type='method_return'"},
                {}, busLog);
  ASSERT_TRUE(monitor.started()) << "dbus-monitor could not be started";
  ASSERT_TRUE(WaitFor([&] { return testsupport::ReadFileBytes(busLog).find("NameLost") != std::string::npos; }, 20s))
      << "dbus-monitor did not start monitoring within 20 s";

  const std::string programLog = dir.File("program.txt");
  Child program({TRAY_HOLDER},
                {"DISPLAY=" + x.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "NO_AT_BRIDGE=1"}, programLog);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(WaitFor([&] { return MenuFetched(testsupport::ReadFileBytes(busLog)); }, 30s))
      << "the panel did not fetch the program's menu within 30 s; on the bus:\n"
      << testsupport::ReadFileBytes(busLog);
  testsupport::ScreenRect tray;
  ASSERT_TRUE(WaitFor(
      [&] {
        tray = panel.TrayArea();
        return tray.w >= 16;
      },
      20s))
      << "the status tray showed no icon within 20 s";

  // A right click on the icon opens the program's menu: one item, "退出".
  // The panel's own menu (its plugin's name and four actions) must not open.
  std::set<unsigned long> before;
  for (const auto &w : panel.Windows()) before.insert(w.id);
  Xdotool(x.display(),
          "mousemove " + std::to_string(tray.x + tray.w / 2) + " " + std::to_string(tray.y + tray.h / 2) + " click 3");
  testsupport::ScreenRect menu;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto &w : panel.Windows())
          if (!before.count(w.id) && w.y >= tray.y + tray.h / 2) menu = w;
        return menu.id != 0;
      },
      20s))
      << "no menu opened within 20 s of the right click";
  ASSERT_LT(menu.h, 60) << "the panel opened a menu of several items (its own?): " << menu.w << "x" << menu.h;

  Xdotool(x.display(),
          "mousemove " + std::to_string(menu.x + menu.w / 2) + " " + std::to_string(menu.y + menu.h / 2) + " click 1");
  ASSERT_TRUE(WaitFor([&] { return !program.Running(); }, 20s))
      << "the program did not end within 20 s of the click on \"退出\"; its output:\n"
      << testsupport::ReadFileBytes(programLog);
  EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
      << "status " << program.status() << "; its output:\n"
      << testsupport::ReadFileBytes(programLog);
  const std::string said = testsupport::ReadFileBytes(programLog);
  EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
  EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
  // The click was the menu's: a dbusmenu event reached the program.
  EXPECT_NE(testsupport::ReadFileBytes(busLog).find("member=Event"), std::string::npos);
}

}  // namespace
