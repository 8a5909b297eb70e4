/*
 * Brings up a real Xfce panel for a test: it writes a one-panel configuration into a temporary
 * home, starts xfconfd on the test's session bus, and then starts xfce4-panel with that
 * environment. Readiness is judged from outside: gdbus asks the bus whether a name has an owner,
 * and xdotool lists visible windows by class name together with their geometry. Each start waits
 * with a deadline and stops early if the child process has already exited, leaving a message in
 * error_. Both children are ended in the destructor, the panel first.
 */
#include "tests/support/xfce_panel.h"

#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/deadline.h"

// Needed to pass the current environment on to the children.
extern char **environ;

namespace testsupport {

namespace {

// Xdotool's and gdbus's command lines: a tool that gets no answer ends after
// 20 s instead of holding the test.
const std::string kBounded = "timeout -k 5 20 ";

// One panel of 32 px on the top edge, the status tray its only plugin.
const char kPanelChannel[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<channel name=\"xfce4-panel\" version=\"1.0\">\n"
    "  <property name=\"configver\" type=\"int\" value=\"2\"/>\n"
    "  <property name=\"panels\" type=\"array\">\n"
    "    <value type=\"int\" value=\"1\"/>\n"
    "    <property name=\"panel-1\" type=\"empty\">\n"
    "      <property name=\"position\" type=\"string\" value=\"p=6;x=0;y=0\"/>\n"
    "      <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
    "      <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
    "      <property name=\"size\" type=\"uint\" value=\"32\"/>\n"
    "      <property name=\"plugin-ids\" type=\"array\"><value type=\"int\" value=\"1\"/></property>\n"
    "    </property>\n"
    "  </property>\n"
    "  <property name=\"plugins\" type=\"empty\">\n"
    "    <property name=\"plugin-1\" type=\"string\" value=\"systray\"/>\n"
    "  </property>\n"
    "</channel>\n";

// The settings daemon is not on PATH; Debian puts it under the multiarch
// library folder.
std::string FindXfconfd() {
  // The first match of the glob is used. An empty result means no match, or a glob error, and the
  // caller reports it as not installed.
  glob_t found{};
  std::string path;
  if (glob("/usr/lib/*/xfce4/xfconf/xfconfd", 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
  globfree(&found);
  return path;
}

// Returns the child's pid, or -1 when posix_spawnp fails. extraEnv entries come first, so they
// override variables with the same name in the inherited environment.
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv) {
  std::vector<std::string> env(extraEnv);
  for (char **e = environ; *e; ++e) env.push_back(*e);  // the first of repeated names counts
  std::vector<char *> args, envp;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

// Reaps a child that ended; its id is -1 from then on.
bool Ended(pid_t &pid) {
  // WNOHANG makes this a non-blocking check, so it can be called inside a polling loop.
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
  return pid <= 0;
}

std::vector<ScreenRect> VisibleWindows(const std::string &display, const std::string &classPattern) {
  std::vector<ScreenRect> out;
  // The timeout bound keeps a hung X server from stalling every call.
  const std::string xdotool = "DISPLAY=" + display + " " + kBounded + "xdotool ";
  std::string ids, shell;
  // The pattern is matched against the class name as a regex. Ids come back as decimal numbers,
  // one per word, and the loop below stops at the first word that is not a number.
  RunCommand(xdotool + "search --onlyvisible --classname '" + classPattern + "' 2>/dev/null", &ids);
  std::istringstream list(ids);
  unsigned long id;
  while (list >> id) {
    // Geometry fields missing from the answer stay 0, so a window that cannot be measured has zero
    // size.
    ScreenRect r{id};
    RunCommand(xdotool + "getwindowgeometry --shell " + std::to_string(id) + " 2>/dev/null", &shell);
    std::istringstream lines(shell);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("X=", 0) == 0) r.x = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0) r.y = std::atoi(line.c_str() + 2);
      if (line.rfind("WIDTH=", 0) == 0) r.w = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) r.h = std::atoi(line.c_str() + 7);
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace

// A gdbus failure prints nothing to the captured output, so it yields false. A successful reply
// such as "(true,)" contains "true".
bool BusHasName(const std::string &busAddress, const std::string &name) {
  std::string answer;
  RunCommand(kBounded + "gdbus call --address '" + busAddress +
                 "' --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
                 " --method org.freedesktop.DBus.NameHasOwner '" +
                 name + "' 2>/dev/null",
             &answer);
  return answer.find("true") != std::string::npos;
}

XfcePanel::XfcePanel(const std::string &display, const std::string &busAddress) : display_(display) {
  // XDG_CONFIG_HOME points here, so xfconfd reads the channel file written below instead of the
  // user's settings.
  const std::string config = home_.path() + "/config";
  std::filesystem::create_directories(config + "/xfce4/xfconf/xfce-perchannel-xml");
  home_.Write("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", kPanelChannel);
  const std::vector<std::string> env = {"DISPLAY=" + display,
                                        "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                        "XDG_CONFIG_HOME=" + config,
                                        "XDG_CACHE_HOME=" + home_.path() + "/cache",
                                        "XDG_DATA_HOME=" + home_.path() + "/data",
                                        "HOME=" + home_.path(),
                                        "NO_AT_BRIDGE=1"};
  // xfconfd must own its bus name before the panel starts, or the panel would come up without this
  // configuration.
  const std::string xfconfd = FindXfconfd();
  if (xfconfd.empty()) {
    error_ = "xfconfd is not installed (Debian package xfconf)";
    return;
  }
  // Every child gets the same environment, with the test's display and bus and a home inside
  // home_.
  xfconfd_ = Spawn({xfconfd}, env);
  if (xfconfd_ <= 0) {
    error_ = "xfconfd could not be started";
    return;
  }
  // The lambda also stops when xfconfd dies, so the second Ended() call tells a crash apart from
  // success.
  if (!WaitUntil([&] { return Ended(xfconfd_) || BusHasName(busAddress, "org.xfce.Xfconf"); },
                 std::chrono::seconds(20)) ||
      Ended(xfconfd_)) {
    error_ = "xfconfd did not take org.xfce.Xfconf on the bus within 20 s";
    return;
  }
  // No window manager runs on a test's X server: the panel must not wait for one.
  panel_ = Spawn({"xfce4-panel", "--disable-wm-check"}, env);
  // On each early return the remaining pids stay -1, and error_ holds the first failure.
  if (panel_ <= 0) {
    error_ = "xfce4-panel could not be started (Debian package xfce4-panel)";
    return;
  }
  // Polled every 200 ms for up to 30 s. Readiness needs both the watcher on the bus and a tray
  // window inside the panel strip.
  const bool up = WaitUntil(
      [&] { return Ended(panel_) || (BusHasName(busAddress, "org.kde.StatusNotifierWatcher") && TrayArea().id != 0); },
      std::chrono::seconds(30), [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  if (!up || Ended(panel_))
    error_ = "the panel showed no status tray with a StatusNotifierWatcher on the bus within 30 s";
}

XfcePanel::~XfcePanel() {
  EndChild(panel_);
  EndChild(xfconfd_);
}

// The regex is anchored, so classes that only contain these words do not match.
std::vector<ScreenRect> XfcePanel::Windows() const { return VisibleWindows(display_, "^(xfce4-panel|wrapper-2.0)$"); }

// The 32 px limit matches the panel size in kPanelChannel. The first wrapper window that lies
// entirely within the strip is returned. For example, y = 0 and h = 32 passes (0 + 32 ≤ 32), while
// y = 4 and h = 30 is rejected (34). An empty ScreenRect with id 0 means no tray was found.
ScreenRect XfcePanel::TrayArea() const {
  // The plugin runs in a wrapper process whose window is embedded in the
  // panel's strip along the top edge.
  for (const ScreenRect &r : VisibleWindows(display_, "^wrapper-2.0$"))
    if (r.y >= 0 && r.y + r.h <= 32 && r.w > 0 && r.h > 0) return r;
  return {};
}

}  // namespace testsupport
