// The one place that names the backends: the program (or a test) chooses one
// here and the window model gets it as a wl::Backend.
#include <cstdio>

#include "platform/window/window_internal.h"

using namespace wl;

BOOL AfxSetBackend(AFX_BACKEND backend) {
  if (!LiveTopLevelWindows().empty()) return AfxGetBackend() == backend;
  if (backend == BACKEND_HEADLESS) {
    InstallBackend(MakeHeadlessBackend());
    return TRUE;
  }
  if (backend == BACKEND_GTK) {
    auto gtk = MakeGtkBackend();
    if (!gtk) return FALSE;
    InstallBackend(std::move(gtk));
    return TRUE;
  }
  return FALSE;
}

int AfxWinMain(int, char **) {
  if (AfxGetBackend() == BACKEND_NONE && !AfxSetBackend(BACKEND_GTK)) {
    fprintf(stderr, "cannot open the X11 display\n");
    return 1;
  }
  CWinApp *app = AfxGetApp();
  if (!app) return 1;
  int code = 0;
  if (app->InitInstance()) code = app->Run();
  int exitCode = app->ExitInstance();
  return code ? code : exitCode;
}
