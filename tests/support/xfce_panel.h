// A real desktop panel for a test: Xfce's panel on the test's own X server and
// session bus, along the top edge of the screen (32 px high), with its
// status-tray plugin (a StatusNotifierItem host and watcher, and an XEmbed
// tray) as its only plugin. Its settings come from a configuration folder of
// its own, served by an xfconfd that runs on the test's bus, so neither the
// user's panel nor its first-run dialog takes part. Windows are read with
// xdotool, as any other client would read them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

// A window's place on the screen.
struct ScreenRect {
  unsigned long id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

class XfcePanel {
 public:
  // Starts xfconfd and the panel, and waits up to 30 s until the bus has the
  // StatusNotifierWatcher and the status tray's window is on the screen.
  XfcePanel(const std::string &display, const std::string &busAddress);
  // Ends the panel (its plugins end with it) and xfconfd.
  ~XfcePanel();
  XfcePanel(const XfcePanel &) = delete;
  XfcePanel &operator=(const XfcePanel &) = delete;

  // Empty when the panel runs, else what went wrong.
  const std::string &error() const { return error_; }

  // The status tray's window (its icons are inside it); id 0 when it is not
  // shown.
  ScreenRect TrayArea() const;
  // The windows of the panel and its plugins that are on the screen now
  // (popup menus among them).
  std::vector<ScreenRect> Windows() const;

 private:
  std::string display_;
  TempDir home_;
  pid_t xfconfd_ = -1;
  pid_t panel_ = -1;
  std::string error_;
};

// True when the session bus at `busAddress` has an owner for `name` (asked
// with gdbus, which gives up after 20 s).
bool BusHasName(const std::string &busAddress, const std::string &name);

}  // namespace testsupport
