// What the GTK backend keeps for each window record (HWND__::backend), shared
// by the backend and the GTK helpers that reach a window's widgets
// (gtk_shared.cpp). Not for application code.
#pragma once

#include <gtk/gtk.h>

#include <climits>
#include <map>
#include <string>

#include "platform/window/window_internal.h"

namespace wl::gtk {

// A top-level window.
struct GtkWin {
  GtkWidget *window = nullptr;  // top level
  GtkWidget *layout = nullptr;  // client area
  GtkWidget *webview = nullptr;
  bool typeHintSet = false;
  bool everShown = false;
  bool loadFailed = false;
  // The page's web process ended and the page is being loaded again.
  bool reloading = false;
  // Element texts set since the program last loaded a page, by id: what a
  // page loaded again after its web process ended shows again.
  std::map<std::wstring, std::wstring> pageTexts;
  POINT pendingMove{INT32_MIN, INT32_MIN};
};

// A template control.
struct GtkCtl {
  GtkWidget *widget = nullptr;
  GtkCssProvider *css = nullptr;
  bool settingText = false;
  bool pasting = false;
};

// The records of a window made by the GTK backend; nullptr for a handle of the
// other kind. The caller knows the GTK backend made the window.
inline GtkWin *Win(HWND h) { return h && !h->isControl ? static_cast<GtkWin *>(h->backend) : nullptr; }
inline GtkCtl *Ctl(HWND h) { return h && h->isControl ? static_cast<GtkCtl *>(h->backend) : nullptr; }

}  // namespace wl::gtk
