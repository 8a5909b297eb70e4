// A program that holds one tray icon (window 900, icon id 136, tip "holder")
// on the GTK backend, through CTrayIcon as the monitor holds its own, with the
// monitor's tray menu: popup "右键" with "退出" (32771), which ends the
// program with exit(0). SIGTERM ends it the same way from its main loop; any
// other end is the system's.
#include <glib-unix.h>

#include <cstdlib>

#include "platform/window/afxwin.h"
#include "platform/window/window_resources.h"
#include "utils/desktop/trayicon.h"

namespace {

const UINT kTemplate = 900, kTrayMenu = 136, kExit = 32771, kCallback = WM_USER + 10;

class Holder : public CDialog {
 public:
  Holder() : CDialog(kTemplate) {}
  CTrayIcon tray;

 protected:
  LRESULT OnTray(WPARAM w, LPARAM l) { return tray.OnTrayNotification(w, l); }
  void OnExit() { std::exit(0); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Holder, CDialog)
ON_MESSAGE(kCallback, OnTray)
ON_COMMAND(kExit, OnExit)
END_MESSAGE_MAP()

}  // namespace

int main() {
  if (!AfxSetBackend(BACKEND_GTK)) return 2;
  RegisterDialogTemplate({kTemplate, 100, 50, WS_POPUP | WS_SYSMENU, 0, nullptr, 9, {}});
  RegisterMenuResource(kTrayMenu, {MenuPopup(L"右键", {MenuItem(L"退出", kExit)})});
  Holder owner;
  if (!owner.Create(kTemplate, nullptr)) return 3;
  if (!owner.tray.Create(&owner, kCallback, L"holder", nullptr, kTrayMenu)) return 4;
  g_unix_signal_add(
      SIGTERM, [](gpointer) -> gboolean { std::exit(0); }, nullptr);
  for (;;) g_main_context_iteration(nullptr, TRUE);
}
