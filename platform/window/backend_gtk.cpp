// The GTK 3 backend on X11: undecorated GtkWindows mirroring the window
// records, a GtkLayout client area painted from the window's back buffer, GTK
// widgets for the template controls, g_timeout timers, nested main-loop
// iterations for modal runs and popups, GtkMessageDialog boxes, and a
// WebKitWebView for the browser dialog.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <map>

#include "platform/window/dhtml.h"
#include "platform/window/gtk_probe.h"
#include "platform/window/gtk_records.h"
#include "platform/window/window_internal.h"

using namespace wl;
using namespace wl::gtk;

namespace {

std::string Json(const std::wstring &s) {
  std::string out = "\"";
  for (wchar_t c : s) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
      char buf[8];
      // Every value that reaches here is at most 0x2029, so the escape is always six characters
      // and fits the eight-byte buffer with its terminator.
      snprintf(buf, sizeof buf, "\\u%04x", (unsigned)c);
      out += buf;
    } else {
      out += ToUtf8(std::wstring(1, c));
    }
  }
  return out + "\"";
}

// Writes a COLORREF as a CSS hex colour from its red, green and blue bytes. For example, red 255,
// green 128 and blue 0 give "#ff8000". Seven characters plus the terminator fit the buffer.
std::string CssColor(COLORREF c) {
  char buf[16];
  snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Maps the few GDK keys the window model handles to virtual-key codes. Both Enter keys give
// VK_RETURN. Any other key gives 0, which OnKey leaves to GTK.
UINT VirtualKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_F4:
      return VK_F4;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_F10:
      return VK_F10;
    case GDK_KEY_Menu:
      return VK_APPS;
    default:
      return 0;
  }
}

// Script that sets the text of the element with the id, if the page has one.
std::string SetTextScript(const std::wstring &id, const std::wstring &text) {
  // The id and the text go in as JSON literals, so quotes or newlines in them cannot end the
  // literal early. A page with no element of that id is left unchanged.
  return "(function(){var e=document.getElementById(" + Json(id) + ");if(e)e.innerText=" + Json(text) + ";})();";
}

// What a GLib timeout carries. The window and timer id find the timer again. The source id lets
// OnTimeout tell this source from one that replaced it when the timer was restarted. The destroy
// notify given to g_timeout_add_full deletes it when the source goes.
struct TimerData {
  HWND h;
  UINT_PTR id;
  unsigned source;
};

// Answers the window model's Backend callbacks. A top-level window is mirrored by a GtkWin holding
// its GtkWindow, its GtkLayout client area and an optional web view. A control is mirrored by a
// GtkCtl holding its widget. Both are stored in the record's backend pointer. The static GTK
// signal handlers get the window record as user data. They reach this object's shared input and
// loop state through Self().
class GtkBackend : public Backend {
 public:
  // AfxGtkWidget and AfxGtkWebView check this kind before touching any GTK record.
  AFX_BACKEND Kind() const override { return BACKEND_GTK; }

  // ---------------------------------------------------------- windows

  void Created(HWND h) override {
    // A control becomes a widget inside its parent's layout. Any other window becomes a top-level
    // GtkWindow.
    if (h->isControl)
      CreateControl(h);
    else
      CreateTopLevel(h);
  }

  // Frees whichever record the window has. A control drops its CSS provider before its widget
  // goes. A top-level clears the press and hover windows that name it, so double-click detection,
  // BeginMoveDrag and CursorChanged stop using it. The backend pointer is cleared last, after its
  // record is deleted.
  void Destroyed(HWND h) override {
    if (GtkCtl *c = Ctl(h)) {
      if (c->css) g_object_unref(c->css);
      if (GTK_IS_WIDGET(c->widget)) gtk_widget_destroy(c->widget);
      delete c;
    } else if (GtkWin *w = Win(h)) {
      if (lastPressWindow_ == h) lastPressWindow_ = nullptr;
      if (hoverWindow_ == h) hoverWindow_ = nullptr;
      gtk_widget_destroy(w->window);
      delete w;
    }
    h->backend = nullptr;
  }

  // A control only follows h->visible. A top-level gets its styles before it is shown, because
  // ApplyStyles sets the type hint only while the window is unrealized.
  void VisibilityChanged(HWND h) override {
    if (GtkCtl *c = Ctl(h)) {
      gtk_widget_set_visible(c->widget, h->visible);
      return;
    }
    GtkWin *w = Win(h);
    if (!w) return;
    if (h->visible) {
      ApplyStyles(h);
      gtk_window_move(GTK_WINDOW(w->window), h->rect.left, h->rect.top);
      // The first show uses show_all, which shows every child widget. The loop after it hides
      // again the controls whose records are hidden. Later shows only show and deiconify the
      // window.
      if (!w->everShown) {
        gtk_widget_show_all(w->window);
        w->everShown = true;
        for (HWND c : h->children)
          if (GtkCtl *ctl = Ctl(c)) gtk_widget_set_visible(ctl->widget, c->visible);
      } else {
        gtk_widget_show(w->window);
        gtk_window_deiconify(GTK_WINDOW(w->window));
      }
      // The region and keep-above are set after showing, when the window is realized. ApplyRegion
      // does nothing before then.
      ApplyRegion(h);
      gtk_window_set_keep_above(GTK_WINDOW(w->window), KeepAbove(h));
    } else {
      gtk_widget_hide(w->window);
    }
  }

  // A control is moved to its rectangle's top-left in the parent's layout and sized to its client
  // size. A top-level is moved and resized, with each size clamped to at least 1. For example, a
  // client width of 0 asks GTK for 1.
  void RectChanged(HWND h) override {
    int width = ClientWidth(h), height = ClientHeight(h);
    if (GtkCtl *c = Ctl(h)) {
      GtkWin *pw = Win(h->parent);
      if (pw) gtk_layout_move(GTK_LAYOUT(pw->layout), c->widget, h->rect.left, h->rect.top);
      gtk_widget_set_size_request(c->widget, width, height);
      return;
    }
    GtkWin *w = Win(h);
    if (!w) return;
    // Until a configure event reports this very position, OnConfigure treats window-manager moves
    // as answers to this request and leaves the record's rectangle alone.
    w->pendingMove = POINT{h->rect.left, h->rect.top};
    gtk_window_move(GTK_WINDOW(w->window), h->rect.left, h->rect.top);
    gtk_window_resize(GTK_WINDOW(w->window), std::max(1, width), std::max(1, height));
    // The window is not resizable, so its size is its content's request.
    gtk_widget_set_size_request(w->layout, std::max(1, width), std::max(1, height));
    // The layout's scrollable area matches the client area, so the back buffer and the controls
    // are laid over the same size.
    gtk_layout_set_size(GTK_LAYOUT(w->layout), (guint)std::max(1, width), (guint)std::max(1, height));
    if (w->webview) gtk_widget_set_size_request(w->webview, std::max(1, width), std::max(1, height));
  }

  // A top-level's text is its title. Labels and entries take the text, and buttons take it as a
  // mnemonic label. The look is asked for again after every text change of a control.
  void TextChanged(HWND h) override {
    std::string text = ToUtf8(h->text);
    if (GtkWin *w = Win(h)) {
      gtk_window_set_title(GTK_WINDOW(w->window), text.c_str());
      return;
    }
    GtkCtl *c = Ctl(h);
    if (!c) return;
    if (GTK_IS_LABEL(c->widget)) {
      gtk_label_set_text(GTK_LABEL(c->widget), text.c_str());
    } else if (GTK_IS_ENTRY(c->widget)) {
      // settingText makes OnInsertText and OnEntryChanged ignore this change. The program's own
      // text is not digit-filtered and sends no EN_CHANGE.
      c->settingText = true;
      gtk_entry_set_text(GTK_ENTRY(c->widget), text.c_str());
      c->settingText = false;
    } else if (GTK_IS_BUTTON(c->widget)) {
      gtk_button_set_label(GTK_BUTTON(c->widget), MnemonicLabel(h->text).c_str());
    }
    ApplyLook(h);
  }

  void TopMostChanged(HWND h) override {
    if (GtkWin *w = Win(h)) gtk_window_set_keep_above(GTK_WINDOW(w->window), KeepAbove(h));
  }

  void StylesChanged(HWND h) override { ApplyStyles(h); }
  void RegionChanged(HWND h) override { ApplyRegion(h); }

  // A top-level prefers the big icon and falls back to the small one. An image control shows the
  // control icon.
  void IconChanged(HWND h) override {
    if (GtkWin *w = Win(h)) {
      GdkPixbuf *pb = AfxIconPixbuf(h->bigIcon ? h->bigIcon : h->smallIcon);
      gtk_window_set_icon(GTK_WINDOW(w->window), pb);
    } else if (GtkCtl *c = Ctl(h); c && GTK_IS_IMAGE(c->widget)) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(c->widget), AfxIconPixbuf(h->ctrlIcon));
    }
  }

  void EnabledChanged(HWND h) override {
    if (GtkCtl *c = Ctl(h)) gtk_widget_set_sensitive(c->widget, h->enabled);
  }

  // This only queues a redraw. The painting itself happens in OnDraw, through PaintWindow.
  void Invalidated(HWND h) override {
    if (GtkWin *w = Win(h)) gtk_widget_queue_draw(w->layout);
  }

  // The cursor is set on the layout's bin window of the window last under the pointer, as OnMotion
  // recorded it. This happens only while that window is live and realized. A null cursor gives the
  // window back the default cursor. The reference is dropped after setting, because the GdkWindow
  // holds its own.
  void CursorChanged(HCURSOR cursor) override {
    GtkWin *w = Win(IsLive(hoverWindow_) ? hoverWindow_ : nullptr);
    if (!w || !gtk_widget_get_realized(w->layout)) return;
    GdkWindow *gw = gtk_layout_get_bin_window(GTK_LAYOUT(w->layout));
    GdkCursor *c = cursor ? gdk_cursor_new_from_name(gdk_window_get_display(gw), cursor->themeName.c_str()) : nullptr;
    gdk_window_set_cursor(gw, c);
    if (c) g_object_unref(c);
  }

  // ---------------------------------------------------------- timers and loops

  void TimerStarted(HWND h, Timer &t) override {
    // The source id is written into the data after registering, because only g_timeout_add_full
    // returns it. The callback can run only in a later main-loop iteration, so it never sees the
    // 0.
    auto *data = new TimerData{h, t.id, 0};
    t.source = g_timeout_add_full(G_PRIORITY_DEFAULT, t.period, &GtkBackend::OnTimeout, data,
                                  [](gpointer p) { delete static_cast<TimerData *>(p); });
    data->source = t.source;
  }

  void TimerStopped(HWND, Timer &t) override {
    // Removing the source runs its destroy notify, which deletes the TimerData. A source of 0
    // means no timeout is running.
    if (t.source) g_source_remove(t.source);
    t.source = 0;
  }

  void RunModalLoop(ModalLoop &loop) override {
    // A low-priority idle runs ModalIdle once the pending events are handled. The loop is kept in
    // idlePending_ until that idle runs.
    g_idle_add_full(G_PRIORITY_LOW, &GtkBackend::OnModalIdle, &loop, nullptr);
    idlePending_.push_back(&loop);
    while (!*loop.ended) g_main_context_iteration(nullptr, TRUE);
    // The idle callback may not have run (the dialog ended first).
    if (std::find(idlePending_.begin(), idlePending_.end(), &loop) != idlePending_.end()) {
      // Removing the idle by its data pointer keeps OnModalIdle from receiving this ModalLoop
      // after it has gone out of scope.
      g_idle_remove_by_data(&loop);
      idlePending_.erase(std::find(idlePending_.begin(), idlePending_.end(), &loop));
    }
  }

  int RunMessageLoop() override {
    // Reset so that a second run waits for a new QuitMessageLoop instead of returning at once.
    quit_ = false;
    while (!quit_) g_main_context_iteration(nullptr, TRUE);
    return quitCode_;
  }

  void QuitMessageLoop(int code) override {
    quit_ = true;
    quitCode_ = code;
    // Makes a blocked g_main_context_iteration return, so the loop sees quit_.
    g_main_context_wakeup(nullptr);
  }

  void Wake() override {
    // exchange returns the old value, so only the first Wake since the last drain queues OnDrain.
    // OnDrain clears the flag before it delivers, so a Wake during delivery queues another drain.
    if (!drainPending_.exchange(true)) g_idle_add(&GtkBackend::OnDrain, this);
    g_main_context_wakeup(nullptr);
  }

  // ---------------------------------------------------------- boxes and menus

  int MessageBox(HWND, HWND above, const std::wstring &text, const std::wstring &caption, UINT type) override {
    GtkMessageType icon = GTK_MESSAGE_OTHER;
    // A type with none of these four icons keeps GTK_MESSAGE_OTHER, which shows no icon.
    switch (type & MB_ICONMASK) {
      case MB_ICONHAND:
        icon = GTK_MESSAGE_ERROR;
        break;
      case MB_ICONQUESTION:
        icon = GTK_MESSAGE_QUESTION;
        break;
      case MB_ICONEXCLAMATION:
        icon = GTK_MESSAGE_WARNING;
        break;
      case MB_ICONASTERISK:
        icon = GTK_MESSAGE_INFO;
        break;
    }
    GtkWidget *box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, icon, GTK_BUTTONS_NONE, "%s", ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(caption).c_str());
    // The box has no GTK parent. AfxGtkStandAbove places it relative to the given window instead.
    AfxGtkStandAbove(GTK_WINDOW(box), above);
    struct Button {
      const char *label;
      int id;
    };
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
      case MB_OKCANCEL:
        buttons = {{"确定", IDOK}, {"取消", IDCANCEL}};
        break;
      case MB_ABORTRETRYIGNORE:
        // An underscore makes the next character the button's mnemonic.
        buttons = {{"中止(_A)", IDABORT}, {"重试(_R)", IDRETRY}, {"忽略(_I)", IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{"是(_Y)", IDYES}, {"否(_N)", IDNO}, {"取消", IDCANCEL}};
        break;
      case MB_YESNO:
        buttons = {{"是(_Y)", IDYES}, {"否(_N)", IDNO}};
        break;
      case MB_RETRYCANCEL:
        buttons = {{"重试(_R)", IDRETRY}, {"取消", IDCANCEL}};
        break;
      default:
        buttons = {{"确定", IDOK}};
    }
    bool hasCancel = false;
    for (const Button &b : buttons) {
      gtk_dialog_add_button(GTK_DIALOG(box), b.label, b.id);
      hasCancel = hasCancel || b.id == IDCANCEL;
    }
    // Enter chooses the first button.
    gtk_dialog_set_default_response(GTK_DIALOG(box), buttons[0].id);
    // gtk_dialog_run runs its own nested main loop until a response arrives. The window model's
    // other windows keep handling events meanwhile.
    int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Button responses are the positive ID values. Closing from the window manager or with Esc
    // gives a negative GTK response.
    if (response > 0) return response;
    // Closed by the window manager or Esc.
    if (hasCancel) return IDCANCEL;
    // Without a cancel button, a closed single-button box answers IDOK and any other answers its
    // last button. For example, MB_YESNO gives IDNO and MB_ABORTRETRYIGNORE gives IDIGNORE.
    return buttons.size() == 1 ? IDOK : buttons.back().id;
  }

  // Each command item writes its id into run.chosen, and deactivation sets run.done. The main loop
  // is iterated until then. The result is the chosen command, or 0 when the menu was dismissed.
  UINT TrackPopup(HMENU menu, int x, int y, HWND owner) override {
    struct Run {
      UINT chosen = 0;
      bool done = false;
    } run;
    GtkWidget *gm = BuildMenu(menu, &run.chosen);
    // A chosen item is activated right after the menu deactivates, in the same
    // event dispatch, so the loop below sees both.
    g_signal_connect(gm, "deactivate",
                     G_CALLBACK(+[](GtkMenuShell *, gpointer p) { static_cast<Run *>(p)->done = true; }), &run);
    GdkWindow *root = gdk_get_default_root_window();
    GdkRectangle rect{x, y, 1, 1};
    GtkWin *w = Win(owner);
    // The owner's screen is used only while its window is visible. Otherwise GTK's default screen
    // holds.
    if (w && gtk_widget_get_visible(w->window)) gtk_menu_set_screen(GTK_MENU(gm), gtk_widget_get_screen(w->window));
    gtk_widget_show_all(gm);
    // A popup asked for outside an input event (a posted message) uses the
    // last button event as its trigger.
    GdkEvent *current = gtk_get_current_event();
    // With both gravities north-west, the menu's top-left corner sits at (x, y) of a 1x1 rectangle
    // on the root window.
    gtk_menu_popup_at_rect(GTK_MENU(gm), root, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           current ? current : lastEvent_);
    if (current) gdk_event_free(current);
    // A menu that did not show will never emit deactivate, so the wait is skipped.
    if (!gtk_widget_get_visible(gm)) run.done = true;
    while (!run.done) g_main_context_iteration(nullptr, TRUE);
    // Disconnected before destroying the menu, so nothing writes into run, which lives only for
    // this call.
    g_signal_handlers_disconnect_by_data(gm, &run);
    gtk_widget_destroy(gm);
    return run.chosen;
  }

  // ---------------------------------------------------------- screen

  POINT CursorPos() override {
    // The default seat's pointer, in root-window (screen) coordinates.
    GdkDisplay *d = gdk_display_get_default();
    GdkDevice *pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
    int px = 0, py = 0;
    gdk_device_get_position(pointer, nullptr, &px, &py);
    return POINT{px, py};
  }

  // Turns the primary monitor's work area from origin and size into edges. For example, x 0, y 27
  // and 1920x1053 give {0, 27, 1920, 1080}.
  RECT WorkArea() override {
    GdkRectangle r;
    gdk_monitor_get_workarea(Monitor(), &r);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  }

  SIZE ScreenSize() override {
    GdkRectangle r;
    gdk_monitor_get_geometry(Monitor(), &r);
    return SIZE{r.width, r.height};
  }

  // A drag with the left button from the cursor's screen position, only while
  // the button is held: a drag asked for after the release (a posted message
  // delivered late) would wait for the next release and swallow the next press,
  // the second half of a double click.
  void BeginMoveDrag(HWND h, POINT pt) override {
    GtkWin *w = Win(h);
    if (!w || !h->visible || !gtk_widget_get_realized(w->window)) return;
    GdkDevice *pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkModifierType state = GdkModifierType(0);
    gdk_device_get_state(pointer, gtk_widget_get_window(w->window), nullptr, &state);
    if (!(state & GDK_BUTTON1_MASK)) return;
    // A press in this window with button 1 gives its own time. Otherwise the current time is used.
    const bool pressedHere = lastPressWindow_ == h && lastButton_ == 1;
    gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, pt.x, pt.y, pressedHere ? lastPressTime_ : GDK_CURRENT_TIME);
  }

  // Window managers that prevent focus stealing (KWin, mutter) refuse an
  // activation without a time, so the request carries the X server's time,
  // and the activation token a panel handed over for the user's click, if any.
  BOOL SetForeground(HWND h) override {
    GtkWin *w = Win(TopLevelOf(h));
    if (!w) return FALSE;
    GtkWindow *window = GTK_WINDOW(w->window);
    // The token is taken, so it is used at most once, and only when one was handed over.
    const std::string token = AfxGtkTakeActivationToken();
    if (!token.empty()) gtk_window_set_startup_id(window, token.c_str());
    gtk_window_present_with_time(window, ServerTime(h));
    return TRUE;
  }

  HWND Foreground() override {
    // The first live top-level whose GtkWindow is active. nullptr when another program has the
    // focus.
    for (HWND h : LiveTopLevelWindows())
      if (GtkWin *w = Win(h); w && gtk_window_is_active(GTK_WINDOW(w->window))) return h;
    return nullptr;
  }

  // Returns whether the window is already active. An inactive window only gets the urgency hint
  // set, and it is not cleared here.
  BOOL Flash(HWND h) override {
    GtkWin *w = Win(TopLevelOf(h));
    if (!w) return FALSE;
    BOOL active = gtk_window_is_active(GTK_WINDOW(w->window));
    if (!active) gtk_window_set_urgency_hint(GTK_WINDOW(w->window), TRUE);
    return active;
  }

  // ---------------------------------------------------------- browser

  void BrowserCreate(HWND h) override {
    // One web view per window. All web views share one ephemeral context, made on first use, so
    // pages keep no data on disk.
    GtkWin *w = Win(h);
    if (!w || w->webview) return;
    if (!context_) context_ = webkit_web_context_new_ephemeral();
    WebKitUserContentManager *ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(ucm, "dhtml");
    // Each id the page script posts to the "dhtml" handler arrives in OnScriptMessage for this
    // window.
    g_signal_connect(ucm, "script-message-received::dhtml", G_CALLBACK(&GtkBackend::OnScriptMessage), h);
    // A click listener in the capture phase. From the clicked node it walks up to the nearest
    // element with an id and posts that id. A click on nothing with an id posts nothing.
    WebKitUserScript *script = webkit_user_script_new(
        "document.addEventListener('click',function(e){var n=e.target;while(n&&!n.id)n=n.parentElement;"
        "if(n)window.webkit.messageHandlers.dhtml.postMessage(n.id);},true);",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    w->webview =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm, nullptr));
    g_object_unref(ucm);
    gtk_widget_set_size_request(w->webview, std::max(1, ClientWidth(h)), std::max(1, ClientHeight(h)));
    gtk_layout_put(GTK_LAYOUT(w->layout), w->webview, 0, 0);
    g_signal_connect(w->webview, "button-press-event", G_CALLBACK(&GtkBackend::OnBrowserPress), h);
    // Returning TRUE suppresses WebKit's own context menu.
    g_signal_connect(w->webview, "context-menu",
                     G_CALLBACK(+[](WebKitWebView *, WebKitContextMenu *, GdkEvent *, WebKitHitTestResult *,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(w->webview, "load-changed", G_CALLBACK(&GtkBackend::OnLoadChanged), h);
    g_signal_connect(w->webview, "web-process-terminated", G_CALLBACK(&GtkBackend::OnWebProcessTerminated), h);
    // Marks the failure for OnLoadChanged. WebKit emits LOAD_FINISHED after load-failed, and
    // OnLoadChanged reads the flag then. Returning FALSE leaves WebKit's own handling of the
    // failure in place.
    g_signal_connect(w->webview, "load-failed",
                     G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent, gchar *, GError *, gpointer p) -> gboolean {
                       if (GtkWin *gw = Win(static_cast<HWND>(p))) gw->loadFailed = true;
                       return FALSE;
                     }),
                     h);
  }

  void BrowserLoadFile(HWND h, const std::wstring &path) override {
    GtkWin *w = Win(h);
    if (!w || !w->webview) return;
    // g_filename_to_uri gives null for a relative path, and then nothing is loaded.
    gchar *uri = g_filename_to_uri(ToUtf8(path).c_str(), nullptr, nullptr);
    if (uri) LoadPage(w, uri);
    g_free(uri);
  }

  void BrowserNavigate(HWND h, const std::wstring &url) override {
    GtkWin *w = Win(h);
    if (w && w->webview) LoadPage(w, ToUtf8(url).c_str());
  }

  void BrowserSetElementText(HWND h, const std::wstring &id, const std::wstring &text) override {
    GtkWin *w = Win(h);
    if (!w || !w->webview) return;
    // The latest text for each id is kept, so a reload after the web process ends can set it
    // again.
    w->pageTexts[id] = text;
    RunScript(w, SetTextScript(id, text));
  }

  // The style sheets are rebuilt from the flags on every call. Removing them all first means a
  // flag cleared since the last call no longer applies, and flags of 0 leave none.
  void BrowserSetHostFlags(HWND h, DWORD flags) override {
    GtkWin *w = Win(h);
    if (!w || !w->webview) return;
    std::string css;
    if (flags & DOCHOSTUIFLAG_SCROLL_NO) css += "html,body{overflow:hidden!important;}";
    if (flags & DOCHOSTUIFLAG_DIALOG) css += "html,body{-webkit-user-select:none;user-select:none;}";
    if (flags & DOCHOSTUIFLAG_NO3DBORDER) css += "html,body{border:0!important;}";
    WebKitUserContentManager *ucm = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(w->webview));
    webkit_user_content_manager_remove_all_style_sheets(ucm);
    if (css.empty()) return;
    WebKitUserStyleSheet *sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(ucm, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

 private:
  // A page the program asks for: the texts set on the page before do not
  // belong to it.
  static void LoadPage(GtkWin *w, const char *uri) {
    w->pageTexts.clear();
    // Clearing reloading means a later end of the web process counts as the first loss for this
    // page.
    w->reloading = false;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(w->webview), uri);
  }

  // The script runs with no callback, so its result and any error are ignored.
  static void RunScript(GtkWin *w, const std::string &js) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(w->webview), js.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }

  // The X server's time, read through a realized window of the program
  // (this one first); GDK_CURRENT_TIME when there is none.
  static guint32 ServerTime(HWND first) {
    // The window's own top-level is tried first, then every live top-level.
    std::vector<HWND> windows{TopLevelOf(first)};
    for (HWND h : LiveTopLevelWindows()) windows.push_back(h);
    for (HWND h : windows)
      if (GtkWin *w = Win(h); w && gtk_widget_get_realized(w->window)) return AfxGtkServerTime(w->window);
    return GDK_CURRENT_TIME;
  }

  static GdkMonitor *Monitor() {
    GdkDisplay *d = gdk_display_get_default();
    GdkMonitor *m = gdk_display_get_primary_monitor(d);
    // Falls back to the first monitor when the display names no primary monitor.
    return m ? m : gdk_display_get_monitor(d, 0);
  }

  void CreateTopLevel(HWND h) {
    auto *w = new GtkWin;
    // The record is stored before anything else, so the handlers and calls below find it through
    // h.
    h->backend = w;
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Decorated only when every bit of WS_CAPTION is set. WS_BORDER alone, for example, gives an
    // undecorated window.
    gtk_window_set_decorated(GTK_WINDOW(w->window), (h->style & WS_CAPTION) == WS_CAPTION);
    gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);
    gtk_window_set_title(GTK_WINDOW(w->window), ToUtf8(h->text).c_str());
    w->layout = gtk_layout_new(nullptr, nullptr);
    // The layout receives the presses, releases and motion that OnButton and OnMotion turn into
    // mouse messages.
    gtk_widget_add_events(w->layout, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    gtk_container_add(GTK_CONTAINER(w->window), w->layout);
    g_signal_connect(w->layout, "draw", G_CALLBACK(&GtkBackend::OnDraw), h);
    g_signal_connect(w->layout, "button-press-event", G_CALLBACK(&GtkBackend::OnButton), h);
    g_signal_connect(w->layout, "button-release-event", G_CALLBACK(&GtkBackend::OnButton), h);
    g_signal_connect(w->layout, "motion-notify-event", G_CALLBACK(&GtkBackend::OnMotion), h);
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(&GtkBackend::OnKey), h);
    // Closing from the window manager becomes WM_SYSCOMMAND SC_CLOSE. Returning TRUE keeps GTK
    // from destroying the window, so the window model decides whether it closes.
    g_signal_connect(w->window, "delete-event", G_CALLBACK(+[](GtkWidget *, GdkEvent *, gpointer p) -> gboolean {
                       Send(static_cast<HWND>(p), WM_SYSCOMMAND, SC_CLOSE, 0);
                       return TRUE;
                     }),
                     h);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkBackend::OnConfigure), h);
    // A window standing above a live window is made transient for that window's GtkWindow.
    if (GtkWin *parent = Win(Above(h))) gtk_window_set_transient_for(GTK_WINDOW(w->window), GTK_WINDOW(parent->window));
    // Styles come before realization, so the type hint applies. RectChanged then sets the position
    // and size.
    ApplyStyles(h);
    RectChanged(h);
  }

  void CreateControl(HWND c) {
    GtkWin *pw = Win(c->parent);
    // A control whose parent has no GtkWin gets no record and no widget.
    if (!pw) return;
    auto *ctl = new GtkCtl;
    c->backend = ctl;
    std::string text = ToUtf8(c->text);
    switch (c->ctrlKind) {
      case DLGITEM_EDIT:
        ctl->widget = gtk_entry_new();
        // One character of natural width keeps the entry from asking for more than the template's
        // rectangle.
        gtk_entry_set_width_chars(GTK_ENTRY(ctl->widget), 1);
        gtk_entry_set_text(GTK_ENTRY(ctl->widget), text.c_str());
        g_signal_connect(ctl->widget, "insert-text", G_CALLBACK(&GtkBackend::OnInsertText), c);
        // Marks the next insert-text as pasted, so OnInsertText lets it through unfiltered.
        g_signal_connect(ctl->widget, "paste-clipboard",
                         G_CALLBACK(+[](GtkEntry *, gpointer p) { Ctl(static_cast<HWND>(p))->pasting = true; }), c);
        g_signal_connect(ctl->widget, "changed", G_CALLBACK(&GtkBackend::OnEntryChanged), c);
        break;
      case DLGITEM_BUTTON:
        ctl->widget = gtk_button_new_with_mnemonic(MnemonicLabel(c->text).c_str());
        g_signal_connect(ctl->widget, "clicked", G_CALLBACK(+[](GtkButton *, gpointer p) {
                           // As the button control does: BN_CLICKED to its parent.
                           HWND b = static_cast<HWND>(p);
                           if (IsLive(b) && b->enabled) NotifyParent(b, BN_CLICKED);
                         }),
                         c);
        break;
      case DLGITEM_ICON:
        ctl->widget = gtk_image_new_from_pixbuf(AfxIconPixbuf(c->ctrlIcon));
        break;
      default:
        ctl->widget = gtk_label_new(text.c_str());
        // SS_CENTER is checked first, so a style with both bits is centred.
        gtk_label_set_xalign(GTK_LABEL(ctl->widget), (c->style & SS_CENTER)  ? 0.5f
                                                     : (c->style & SS_RIGHT) ? 1.0f
                                                                             : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(ctl->widget), 0.0f);
        // A static text stays on its line and within its rectangle: a longer
        // text ends in an ellipsis instead of being drawn over its neighbours.
        gtk_label_set_single_line_mode(GTK_LABEL(ctl->widget), TRUE);
        gtk_label_set_ellipsize(GTK_LABEL(ctl->widget), PANGO_ELLIPSIZE_END);
        break;
    }
    // The new widget takes the record's enabled state, rectangle and look, as later changes would
    // set them.
    gtk_widget_set_sensitive(ctl->widget, c->enabled);
    gtk_layout_put(GTK_LAYOUT(pw->layout), ctl->widget, c->rect.left, c->rect.top);
    gtk_widget_set_size_request(ctl->widget, std::max(1, ClientWidth(c)), std::max(1, ClientHeight(c)));
    ApplyLook(c);
  }

  // Text colour and background from the parent's WM_CTLCOLOR answer.
  static void ApplyLook(HWND c) {
    GtkCtl *ctl = Ctl(c);
    if (!ctl || c->ctrlKind == DLGITEM_ICON) return;
    ControlLook look = QueryControlLook(c);
    // The dialog font's size in pixels at 96 dots per inch, the resolution
    // the dialog units that place and size the controls are taken at
    // (GetDialogBaseUnits): in points, a desktop with a larger font
    // resolution would grow the text out of its boxes. Written without a
    // decimal point of the process's locale. Entries lose the theme's tall
    // minimum so they fit the template's rectangle.
    const int hundredthsPx = c->fontPointSize * 9600 / 72;
    const std::string cents = std::to_string(100 + hundredthsPx % 100).substr(1);
    std::string css = "* { font-size: " + std::to_string(hundredthsPx / 100) + "." + cents +
                      "px; color: " + CssColor(look.textColor) + ";";
    if (c->ctrlKind == DLGITEM_EDIT) css += " min-height: 0; padding-top: 0; padding-bottom: 0;";
    // Edits keep their background. Other controls turn transparent when the parent answers with a
    // null brush or transparent text.
    if (c->ctrlKind != DLGITEM_EDIT && (look.nullBrush || look.transparentText))
      css += " background: transparent; background-image: none;";
    css += " }";
    if (!ctl->css) {
      ctl->css = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(ctl->widget), GTK_STYLE_PROVIDER(ctl->css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(ctl->css, css.c_str(), -1, nullptr);
  }

  // The live window a modal dialog stands above, or nullptr.
  static HWND Above(HWND h) { return IsLive(h->transientFor) ? h->transientFor : nullptr; }
  // Top-most, or standing above a top-most window.
  static bool KeepAbove(HWND h) { return h->topmost || (Above(h) && Above(h)->topmost); }

  static void ApplyStyles(HWND h) {
    GtkWin *w = Win(h);
    if (!w) return;
    bool tool = (h->exStyle & WS_EX_TOOLWINDOW) != 0;
    // A tool window its owner keeps (a palette) is a utility window; one
    // without an owner is a program's main window, typed normal although it
    // leaves the taskbar: window managers keep an unowned utility window in
    // the layer of the highest window of its group (mutter lifts it with a
    // top-most floating window above every other program's window).
    if (!gtk_widget_get_realized(w->window))
      gtk_window_set_type_hint(GTK_WINDOW(w->window), tool && IsLive(h->owner) ? GDK_WINDOW_TYPE_HINT_UTILITY
                                                      : Win(Above(h))          ? GDK_WINDOW_TYPE_HINT_DIALOG
                                                                               : GDK_WINDOW_TYPE_HINT_NORMAL);
    // The taskbar and pager hints follow the tool style on every call, also after the window is
    // realized.
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), tool);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w->window), tool);
  }

  static void ApplyRegion(HWND h) {
    GtkWin *w = Win(h);
    if (!w) return;
    Region *r = h->region ? RegionOf(h->region) : nullptr;
    if (!gtk_widget_get_realized(w->window)) return;  // applied when shown
    // A null region makes the window rectangular again. The input shape follows the visible shape,
    // so clicks outside the region are not taken by the window.
    gtk_widget_shape_combine_region(w->window, r ? r->region : nullptr);
    gtk_widget_input_shape_combine_region(w->window, r ? r->region : nullptr);
  }

  // Built recursively. Submenus share the same chosen pointer, so a pick anywhere in the tree
  // writes one variable. Separators carry no id. Items with MF_GRAYED or MF_DISABLED are
  // insensitive.
  GtkWidget *BuildMenu(HMENU menu, UINT *chosen) {
    GtkWidget *gm = gtk_menu_new();
    for (size_t i = 0; i < menu->items.size(); ++i) {
      const auto &it = menu->items[i];
      GtkWidget *item;
      if (it.flags & MF_SEPARATOR) {
        item = gtk_separator_menu_item_new();
      } else {
        std::string label = MnemonicLabel(it.text);
        if (it.flags & MF_CHECKED) {
          item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        } else {
          item = gtk_menu_item_new_with_mnemonic(label.c_str());
        }
        if (menu->defaultItem == (int)i) {
          GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
          // The label is escaped, so markup characters in it show as text inside the bold tags.
          gchar *markup = g_markup_printf_escaped("<b>%s</b>", label.c_str());
          gtk_label_set_markup_with_mnemonic(GTK_LABEL(child), markup);
          g_free(markup);
        }
        gtk_widget_set_sensitive(item, !(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_POPUP) {
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildMenu(it.sub, chosen));
        } else {
          // The command id rides on the item as object data. The activate handler reads it back
          // from the activated item.
          g_object_set_data(G_OBJECT(item), "tickora-id", GUINT_TO_POINTER((guint)it.id));
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem *mi, gpointer p) {
                             *static_cast<UINT *>(p) = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(mi), "tickora-id"));
                           }),
                           chosen);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(gm), item);
    }
    return gm;
  }

  // The installed backend, for static handlers, whose user data is a window or loop rather than
  // this object.
  static GtkBackend *Self() { return static_cast<GtkBackend *>(CurrentBackend()); }

  // The source stops when the window is dead, or when its timer was removed or restarted under a
  // different source. Stopping runs the destroy notify that frees the TimerData. Otherwise the
  // timer fires and the source keeps running.
  static gboolean OnTimeout(gpointer p) {
    auto *d = static_cast<TimerData *>(p);
    if (!IsLive(d->h)) return G_SOURCE_REMOVE;
    auto it = d->h->timers.find(d->id);
    if (it == d->h->timers.end() || it->second.source != d->source) return G_SOURCE_REMOVE;
    FireTimer(d->h, d->id);
    return G_SOURCE_CONTINUE;
  }

  static gboolean OnModalIdle(gpointer p) {
    auto *loop = static_cast<ModalLoop *>(p);
    auto &pending = Self()->idlePending_;
    // Taken off the list first, so RunModalLoop does not try to remove an idle that has already
    // run.
    pending.erase(std::remove(pending.begin(), pending.end(), loop), pending.end());
    ModalIdle(*loop);
    return G_SOURCE_REMOVE;
  }

  static gboolean OnDrain(gpointer p) {
    auto *self = static_cast<GtkBackend *>(p);
    // Cleared before delivering, so a Wake during delivery queues a new drain rather than being
    // lost.
    self->drainPending_ = false;
    while (DeliverOnePosted()) {
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean OnDraw(GtkWidget *widget, cairo_t *cr, gpointer p) {
    HWND h = static_cast<HWND>(p);
    // The layout also draws its own GdkWindow. Only the bin window, where the client area lies, is
    // painted.
    if (!IsLive(h) || !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) return FALSE;
    PaintWindow(h);
    const Image &img = h->backBuffer;
    if (img.width <= 0 || img.height <= 0) return FALSE;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
    unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    cairo_surface_flush(s);
    for (int y = 0; y < img.height; ++y) {
      auto *row = reinterpret_cast<uint32_t *>(data + (size_t)y * stride);
      for (int x = 0; x < img.width; ++x) {
        COLORREF c = img.At(x, y);
        // COLORREF keeps red in its low byte, and cairo RGB24 keeps it in bits 16 to 23. For
        // example, red 0x12, green 0x34 and blue 0x56 become 0x00123456.
        row[x] = ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
      }
    }
    cairo_surface_mark_dirty(s);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(s);
    // The controls are drawn after this handler returns FALSE.
    return FALSE;  // the controls draw on top
  }

  // Button events in the original system's order: a second press soon after
  // the first, near it, is itself the double click (down, up, double click,
  // up), so GTK's extra 2BUTTON_PRESS after it is dropped.
  static gboolean OnButton(GtkWidget *widget, GdkEventButton *e, gpointer p) {
    HWND h = static_cast<HWND>(p);
    GtkBackend *self = Self();
    // Returning TRUE means nothing else handles GTK's synthetic double and triple presses.
    if (e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;
    if (e->button != 1 && e->button != 3) return FALSE;
    bool press = e->type == GDK_BUTTON_PRESS;
    bool left = e->button == 1;
    UINT msg = left ? (press ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (press ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    UINT keys = press ? (left ? MK_LBUTTON : MK_RBUTTON) : 0;
    if (press) {
      gint dblTime = 400, dblDistance = 5;
      g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &dblTime, "gtk-double-click-distance",
                   &dblDistance, nullptr);
      // Not after a double click. For example, presses at 1000, 1300 and 1500 ms a few pixels
      // apart, with a 400 ms limit, give a down, a double click, then a plain down.
      bool isDouble = !self->lastWasDouble_ && self->lastPressWindow_ == h && self->lastButton_ == e->button &&
                      e->time - self->lastPressTime_ <= (guint32)dblTime &&
                      std::abs(e->x_root - self->lastPressX_) <= dblDistance &&
                      std::abs(e->y_root - self->lastPressY_) <= dblDistance;
      if (isDouble) msg = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      self->lastWasDouble_ = isDouble;
      self->lastButton_ = e->button;
      self->lastPressTime_ = e->time;
      self->lastPressWindow_ = h;
      self->lastPressX_ = e->x_root;
      self->lastPressY_ = e->y_root;
    }
    // The copy is kept for TrackPopup, which uses it when no event is current. The previous copy
    // is freed.
    if (self->lastEvent_) gdk_event_free(self->lastEvent_);
    self->lastEvent_ = gdk_event_copy(reinterpret_cast<GdkEvent *>(e));
    // Coordinates are screen coordinates from the event's root position. A release carries no key
    // flags.
    MouseInput(h, msg, POINT{(LONG)e->x_root, (LONG)e->y_root}, keys);
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget *, GdkEventMotion *e, gpointer p) {
    HWND h = static_cast<HWND>(p);
    // Recorded for CursorChanged, which sets the cursor on this window.
    Self()->hoverWindow_ = h;
    MouseInput(h, WM_MOUSEMOVE, POINT{(LONG)e->x_root, (LONG)e->y_root}, 0);
    return FALSE;
  }

  static gboolean OnKey(GtkWidget *, GdkEventKey *e, gpointer p) {
    UINT vk = VirtualKey(e->keyval);
    if (!vk) return FALSE;
    // The Alt state comes from GDK_MOD1_MASK. KeyInput's answer decides whether GTK still handles
    // the key.
    return KeyInput(static_cast<HWND>(p), vk, (e->state & GDK_MOD1_MASK) != 0, (e->state & GDK_SHIFT_MASK) != 0);
  }

  static gboolean OnConfigure(GtkWidget *widget, GdkEventConfigure *, gpointer p) {
    HWND h = static_cast<HWND>(p);
    GtkWin *w = Win(h);
    if (!IsLive(h) || !w) return FALSE;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // INT32_MIN means no move is pending. While a move is pending, configure events at other
    // positions are ignored, and the pending move ends when the requested position is reported.
    if (w->pendingMove.x != INT32_MIN) {
      if (x == w->pendingMove.x && y == w->pendingMove.y) w->pendingMove = POINT{INT32_MIN, INT32_MIN};
      return FALSE;
    }
    // Moved by the window manager (a drag): the record follows.
    OffsetRect(&h->rect, x - h->rect.left, y - h->rect.top);
    return FALSE;
  }

  static void OnInsertText(GtkEditable *editable, gchar *text, gint length, gint *, gpointer p) {
    HWND c = static_cast<HWND>(p);
    GtkCtl *ctl = Ctl(c);
    // The program's own text and pasted text pass unfiltered. The paste flag covers only the first
    // insertion after a paste.
    if (!ctl || ctl->settingText) return;
    if (ctl->pasting) {  // pasted text is taken as it is
      ctl->pasting = false;
      return;
    }
    if (!(c->style & ES_NUMBER)) return;
    // A negative length means the text is nul-terminated.
    std::string s(text, length < 0 ? strlen(text) : (size_t)length);
    // Typed text with any non-digit in an ES_NUMBER entry is stopped before it is inserted, and
    // the bell rings.
    if (!IsDigitsOnly(FromUtf8(s))) {
      g_signal_stop_emission_by_name(editable, "insert-text");
      gtk_widget_error_bell(GTK_WIDGET(editable));
    }
  }

  static void OnEntryChanged(GtkEditable *editable, gpointer p) {
    HWND c = static_cast<HWND>(p);
    GtkCtl *ctl = Ctl(c);
    if (!ctl || ctl->settingText || !IsLive(c)) return;
    // The record takes the entry's text before the parent is told. The parent receives EN_CHANGE
    // in the high word of wParam, the control id in the low word, and the control as lParam.
    c->text = FromUtf8(gtk_entry_get_text(GTK_ENTRY(editable)));
    if (c->parent) Send(c->parent, WM_COMMAND, MAKELONG(c->ctrlId, EN_CHANGE), (LPARAM)c);
  }

  static void OnScriptMessage(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer p) {
    HWND h = static_cast<HWND>(p);
    if (!IsLive(h) || !h->browser) return;
    JSCValue *v = webkit_javascript_result_get_js_value(result);
    // Only string messages, the ids the click script posts, reach the browser.
    if (!jsc_value_is_string(v)) return;
    gchar *id = jsc_value_to_string(v);
    std::wstring wid = FromUtf8(id);
    g_free(id);
    h->browser->ElementClick(wid);
  }

  static gboolean OnBrowserPress(GtkWidget *, GdkEventButton *e, gpointer p) {
    HWND h = static_cast<HWND>(p);
    if (!IsLive(h) || !h->browser || e->button != 3) return FALSE;
    // GTK delivers a plain press before every double press, so a double right click arrives as
    // WM_RBUTTONDOWN and then WM_RBUTTONDBLCLK.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_2BUTTON_PRESS) return FALSE;
    UINT msg = e->type == GDK_2BUTTON_PRESS ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    // The browser's answer decides whether WebKit still gets the press.
    return h->browser->BrowserMouse(msg, POINT{(LONG)e->x_root, (LONG)e->y_root});
  }

  // The page's web process ended (a crash, the out-of-memory killer, a
  // signal): the page is loaded again, showing the texts the program had set
  // on it. The user hears of it only when that load fails, or when the
  // process ends again before the page is back.
  static void OnWebProcessTerminated(WebKitWebView *view, WebKitWebProcessTerminationReason reason, gpointer p) {
    HWND h = static_cast<HWND>(p);
    GtkWin *w = Win(h);
    // Ends the program asked for through the API are not reloaded.
    if (!IsLive(h) || !w || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (!webkit_web_view_get_uri(view)) return;  // no page to load again
    // The process ended again during the reload started here. The loss is reported instead of
    // reloading again, so there is at most one automatic reload per loss.
    if (w->reloading) {
      w->reloading = false;
      ReportPageLost(h);
      return;
    }
    w->reloading = true;
    webkit_web_view_reload(view);
  }

  static void ReportPageLost(HWND h) {
    if (h->browser) h->browser->WebProcessLost();
  }

  static void OnLoadChanged(WebKitWebView *view, WebKitLoadEvent event, gpointer p) {
    HWND h = static_cast<HWND>(p);
    GtkWin *w = Win(h);
    if (!IsLive(h) || !w) return;
    // Cleared when each load starts, so the flag describes only the current load.
    if (event == WEBKIT_LOAD_STARTED) w->loadFailed = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (w->reloading) {
      w->reloading = false;
      // The recovery reload failed, so the loss is reported and no DocumentComplete follows.
      if (w->loadFailed) {
        ReportPageLost(h);
        return;
      }
      std::string js;
      // Every stored text goes into one script, run once the page is back.
      for (const auto &[id, text] : w->pageTexts) js += SetTextScript(id, text);
      if (!js.empty()) RunScript(w, js);
    }
    // A failed load, or a window with no browser, gets no DocumentComplete.
    if (w->loadFailed || !h->browser) return;
    const gchar *uri = webkit_web_view_get_uri(view);
    h->browser->DocumentComplete(FromUtf8(uri ? uri : ""));
  }

  bool quit_ = false;
  int quitCode_ = 0;
  // Set while an OnDrain idle is queued. Atomic, so Wake can test and set it in one step.
  std::atomic<bool> drainPending_{false};
  // Modal loops whose OnModalIdle has not run yet.
  std::vector<ModalLoop *> idlePending_;
  // The ephemeral context shared by all web views, made by the first BrowserCreate.
  WebKitWebContext *context_ = nullptr;
  // Button, time, window and screen position of the last press. OnButton compares the next press
  // against them to detect a double click.
  guint lastButton_ = 0;
  guint32 lastPressTime_ = 0;
  HWND lastPressWindow_ = nullptr;
  HWND hoverWindow_ = nullptr;
  // An owned copy of the last button event, used by TrackPopup.
  GdkEvent *lastEvent_ = nullptr;
  bool lastWasDouble_ = false;
  double lastPressX_ = 0, lastPressY_ = 0;
};

}  // namespace

namespace wl {

// GTK is initialised once per process. GDK_BACKEND is overwritten before gtk_init_check. When
// initialisation fails, nullptr is returned, AfxSetBackend answers FALSE, and a later call tries
// again.
std::unique_ptr<Backend> MakeGtkBackend() {
  static bool initialised = false;
  if (!initialised) {
    // The floating window needs absolute positions and keep-above: X11 only.
    setenv("GDK_BACKEND", "x11", 1);
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    initialised = true;
  }
  return std::make_unique<GtkBackend>();
}

}  // namespace wl

// Returns the control's widget or the top-level's GtkWindow. nullptr when another backend is
// active or the window is dead.
GtkWidget *AfxGtkWidget(HWND h) {
  if (AfxGetBackend() != BACKEND_GTK || !IsLive(h)) return nullptr;
  if (GtkCtl *c = Ctl(h)) return c->widget;
  GtkWin *w = Win(h);
  return w ? w->window : nullptr;
}

// Returns the web view BrowserCreate made. nullptr when another backend is active, the window is
// dead or no web view was created.
GtkWidget *AfxGtkWebView(HWND h) {
  GtkWin *w = AfxGetBackend() == BACKEND_GTK && IsLive(h) ? Win(h) : nullptr;
  return w ? w->webview : nullptr;
}
