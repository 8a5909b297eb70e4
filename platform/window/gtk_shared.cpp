// GTK helpers that the GTK backend, the file chooser and the tray icon share:
// an icon's pixbuf, a toolkit dialog standing above a window of the layer, and
// the activation token of the user's click on the tray icon.
#include <gtk/gtk.h>

#include "platform/window/gtk_records.h"
#include "platform/window/window_internal.h"

// Last: the X headers behind it define names (None, Bool, Status) that other
// headers use.
#include <gdk/gdkx.h>

using namespace wl;
using namespace wl::gtk;

GdkPixbuf *AfxIconPixbuf(HICON icon) {
  if (!icon) return nullptr;
  if (icon->pixbuf) return icon->pixbuf;
  if (!icon->path.empty()) {
    icon->pixbuf = gdk_pixbuf_new_from_file(ToUtf8(icon->path).c_str(), nullptr);
  } else if (!icon->themeName.empty() && gdk_display_get_default()) {
    icon->pixbuf = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), icon->themeName.c_str(), 32,
                                            GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
  }
  return icon->pixbuf;
}

// A toolkit dialog (message box, file chooser) that stands above a window is
// transient for it, so the window manager keeps it above and places it over
// it; while the program shows a top-most window it is top-most too, and with
// nothing to stand above it is kept above all, so it is never lost behind
// other programs' windows.
void AfxGtkStandAbove(GtkWindow *window, HWND above) {
  GtkWin *parent = Win(IsLive(above) ? above : nullptr);
  if (!parent) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(window, TRUE);
  } else {
    gtk_window_set_transient_for(window, GTK_WINDOW(parent->window));
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    // Above a top-most window, and never beneath a top-most window of the
    // program either.
    bool keepAbove = above->topmost;
    for (HWND h : LiveTopLevelWindows()) keepAbove = keepAbove || (h->visible && h->topmost);
    gtk_window_set_keep_above(window, keepAbove);
  }
}

namespace {

struct ActivationToken {
  std::string token;
  gint64 since = 0;  // monotonic microseconds
};

ActivationToken &PendingToken() {
  static ActivationToken pending;
  return pending;
}

// A panel hands the token over right before the activation it belongs to.
constexpr gint64 kTokenLifetime = 10 * G_USEC_PER_SEC;

}  // namespace

void AfxGtkSetActivationToken(const std::string &token) { PendingToken() = {token, g_get_monotonic_time()}; }

std::string AfxGtkTakeActivationToken() {
  ActivationToken taken = std::move(PendingToken());
  PendingToken() = {};
  return g_get_monotonic_time() - taken.since <= kTokenLifetime ? taken.token : std::string();
}

uint32_t AfxGtkServerTime(GtkWidget *window) { return gdk_x11_get_server_time(gtk_widget_get_window(window)); }
