// The main window under a real window manager (openbox with its default key
// bindings, which take Alt+Space for their own window menu), on an X server
// of the test's own: Shift+F10 opens the window's system menu and its item
// the About box, and focus returns to the main window when it ends; the About
// box and the price alarm's messages stand above their owners, as the X
// server reports it (WM_TRANSIENT_FOR and the manager's stacking order), the
// messages whole on the screen; and the page comes back with its figures when
// its web process is killed.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/quoteworker.h"
#include "client/resource.h"
#include "client/resources.h"
#include "client/setdlg.h"
#include "client/suspenddlg.h"
#include "client/tickora.h"
#include "client/tickoradlg.h"
#include "platform/text/codepage.h"
#include "platform/window/gtk_probe.h"
#include "platform/window/headless.h"
#include "tests/support/config_home.h"
#include "tests/support/daemon.h"
#include "tests/support/deadline.h"
#include "tests/support/gtk_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_manager.h"

// Last: the X headers behind it define names (None, Bool, Status) that other
// headers use.
#include <gdk/gdkx.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The X server, its window manager and the GTK backend, started once for the
// whole program (the toolkit holds its connection until the program ends).
// The display, or empty with the reason in *why.
std::string OwnDesktop(std::string *why) {
  return testsupport::SharedDesktop(why, [] { return AfxSetBackend(BACKEND_GTK) != FALSE; });
}

void NoWorker(CTickoraDlg *) {}

void UseClientResources() {
  (void)&theApp;
  SetResourceFolder(MultiByteToWide(CP_UTF8, TICKORA_SOURCE_DIR "/client/res"));
  RegisterClientResources();
}

// The X window of a window of the layer; 0 while it has none.
unsigned long Xid(HWND h) {
  GtkWidget *w = AfxGtkWidget(h);
  return w && gtk_widget_get_realized(w) ? GDK_WINDOW_XID(gtk_widget_get_window(w)) : 0;
}
unsigned long Xid(GtkWidget *w) {
  return w && gtk_widget_get_realized(w) ? GDK_WINDOW_XID(gtk_widget_get_window(w)) : 0;
}

bool IsActive(HWND h) {
  GtkWidget *w = AfxGtkWidget(h);
  return w && gtk_window_is_active(GTK_WINDOW(w));
}

// The floating window the main window owns.
CSUSPENDDLG *FloatingWindow(HWND hMain) {
  for (HWND h : HeadlessTopLevelWindows())
    if (HeadlessGetWindow(h).owner == hMain)
      if (auto *f = dynamic_cast<CSUSPENDDLG *>(CWnd::FromHandlePermanent(h))) return f;
  return nullptr;
}

// A live top-level window with this title.
HWND WindowTitled(const std::wstring &title) {
  for (HWND h : HeadlessTopLevelWindows())
    if (HeadlessGetWindow(h).text == title) return h;
  return nullptr;
}

// Ends every modal run, innermost first as the loops unwind: message boxes,
// popup menus and the layer's dialogs.
void EndEverything() {
  if (GtkWidget *box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG))
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
  if (GtkWidget *menu = testsupport::OpenPopupMenu()) gtk_menu_popdown(GTK_MENU(menu));
  for (HWND h : HeadlessTopLevelWindows())
    if (auto *d = dynamic_cast<CDialog *>(CWnd::FromHandlePermanent(h)); d && d->IsModal()) d->EndDialog(IDCANCEL);
}

// Steps run one after the other from the main loop, in whichever modal loop
// is running: each step's act() runs once, then its done() every 100 ms until
// it holds. A step that does not hold within its limit fails the test with
// its name and what done() last said, and every modal run is ended. A step
// must not open a modal run itself (the steps could not go on inside it): it
// posts the message or sends the input that opens one.
struct Step {
  std::string what;
  std::function<void()> act;
  std::function<bool(std::string &why)> done;
  std::chrono::seconds limit{20};
};

class Steps {
 public:
  explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)), source_(g_timeout_add(100, &Steps::Tick, this)) {}
  ~Steps() { g_source_remove(source_); }
  Steps(const Steps &) = delete;
  Steps &operator=(const Steps &) = delete;

  bool finished() const { return next_ == steps_.size() && failure_.empty(); }
  const std::string &failure() const { return failure_; }
  // Called after every step's check; for watching the whole run.
  std::function<void()> watch;

 private:
  static gboolean Tick(gpointer self) {
    auto *me = static_cast<Steps *>(self);
    if (me->watch) me->watch();
    if (!me->failure_.empty() || me->next_ == me->steps_.size()) {
      EndEverything();  // until the outermost run has returned
      return G_SOURCE_CONTINUE;
    }
    Step &step = me->steps_[me->next_];
    if (!me->started_) {
      me->started_ = true;
      me->since_ = Clock::now();
      if (step.act) step.act();
    }
    std::string why;
    if (step.done(why)) {
      ++me->next_;
      me->started_ = false;
    } else if (Clock::now() - me->since_ > step.limit) {
      me->failure_ = step.what + ": not within " + std::to_string(step.limit.count()) + " s" +
                     (why.empty() ? std::string() : " (" + why + ")");
    }
    return G_SOURCE_CONTINUE;
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  bool started_ = false;
  Clock::time_point since_;
  std::string failure_;
  const guint source_;
};

// A step that holds at once: the last of a run, ending the main window.
Step EndRun(CDialog &dlg) {
  return {"the main window's run ends", [&dlg] { dlg.EndDialog(IDCANCEL); }, [](std::string &) { return true; }};
}

// The main window's first run ends hidden; the floating window shows.
Step RunStarted(CTickoraDlg &dlg) {
  return {"the main window starts with its floating window", nullptr, [&dlg](std::string &why) {
            CSUSPENDDLG *f = FloatingWindow(dlg.GetSafeHwnd());
            why = f ? "the floating window is not on the screen" : "no floating window";
            return g_nHidePaints == 0 && f && Xid(f->GetSafeHwnd()) && f->IsWindowVisible();
          }};
}

std::string Hex(unsigned long window) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", window);
  return buf;
}

int Xdotool(const std::string &args) {
  return std::system(("DISPLAY=" + std::string(getenv("DISPLAY")) + " timeout -k 5 20 xdotool " + args).c_str());
}

class DesktopGui : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    display_ = OwnDesktop(&why);
    ASSERT_FALSE(display_.empty()) << why;
    UseClientResources();
    CTickoraDlg::SetWorkerStarter(&NoWorker);  // the network stays out
  }
  void TearDown() override { CTickoraDlg::SetWorkerStarter(nullptr); }

  std::string display_;
  ScopedConfigHome config_;
};

TEST_F(DesktopGui, ShiftF10OpensTheSystemMenuAndItsAboutBoxStandsAboveTheMainWindow) {
  CTickoraDlg dlg;
  HWND about = nullptr;
  std::vector<std::string> menuItems;
  Steps steps({
      RunStarted(dlg),
      {"the main window is shown and active",
       [&] {
         dlg.ShowWindow(SW_SHOW);
         dlg.SetForegroundWindow();
       },
       [&](std::string &) { return Xid(dlg.GetSafeHwnd()) && IsActive(dlg.GetSafeHwnd()); }},
      // A real key press through the X server, to the active window.
      {"Shift+F10 opens the main window's system menu", [] { Xdotool("key shift+F10"); },
       [&](std::string &) {
         GtkWidget *menu = testsupport::OpenPopupMenu();
         if (!menu) return false;
         menuItems.clear();
         GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
         for (GList *c = children; c; c = c->next)
           if (GtkWidget *label = gtk_bin_get_child(GTK_BIN(c->data)); label && GTK_IS_LABEL(label))
             menuItems.push_back(gtk_label_get_label(GTK_LABEL(label)));
         g_list_free(children);
         return true;
       }},
      {"the item's mnemonic A opens the About box", [] { Xdotool("key a"); },
       [&](std::string &) {
         about = WindowTitled(L"关于 Tickora");
         return about && Xid(about) && IsWindowVisible(about);
       }},
      {"the About box stands above the main window", nullptr,
       [&](std::string &why) {
         why = testsupport::NotAbove(display_, Xid(about), Xid(dlg.GetSafeHwnd()));
         return why.empty();
       }},
      {"Enter in the About box ends it", [] { Xdotool("key Return"); },
       [&](std::string &) { return !IsWindow(about); }},
      // The main window is a utility window, which the window manager's own
      // focus fallback skips.
      {"the main window is active again", nullptr,
       [&](std::string &why) {
         const unsigned long active = testsupport::ActiveWindow(display_);
         why = "_NET_ACTIVE_WINDOW " + Hex(active) + ", the main window " + Hex(Xid(dlg.GetSafeHwnd()));
         return active && active == Xid(dlg.GetSafeHwnd());
       }},
      {"Shift+F10 opens the system menu again at once", [] { Xdotool("key shift+F10"); },
       [&](std::string &) { return testsupport::OpenPopupMenu() != nullptr; }},
      {"Esc closes it", [] { Xdotool("key Escape"); },
       [&](std::string &) { return testsupport::OpenPopupMenu() == nullptr; }},
      EndRun(dlg),
  });
  dlg.DoModal();
  ASSERT_TRUE(steps.finished()) << steps.failure();
  ASSERT_FALSE(menuItems.empty());
  EXPECT_EQ(menuItems.back(), "关于 Tickora(_A)...");
}

TEST_F(DesktopGui, AlarmMessageStandsAboveTheFloatingWindowWithTheProgramsName) {
  CTickoraDlg dlg;
  CSUSPENDDLG *floating = nullptr;
  GtkWidget *box = nullptr;
  Steps steps({
      RunStarted(dlg),
      {"the floating window is active",
       [&] {
         floating = FloatingWindow(dlg.GetSafeHwnd());
         floating->SetForegroundWindow();
       },
       [&](std::string &) { return IsActive(floating->GetSafeHwnd()); }},
      // Price B above its threshold: timer 1 sounds the alarm.
      {"timer 1 opens the alarm message",
       [&] {
         floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);
         floating->m_pSetDlg->SetDlgItemText(IDC_ALARM_B, L"9000");
         {
           std::lock_guard<std::mutex> lock(GetQuoteLock());
           GetQuoteRecord().m_strPriceB = L"10000.5";
         }
         floating->PostMessage(WM_TIMER, CSUSPENDDLG::kRefreshTimer, 0);
       },
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         return Xid(box) != 0;
       }},
      {"the alarm message stands above the floating window, titled Tickora", nullptr,
       [&](std::string &why) {
         why = testsupport::NotAbove(display_, Xid(box), Xid(floating->GetSafeHwnd()));
         const std::string title = testsupport::WindowTitle(display_, Xid(box));
         if (why.empty() && title != "Tickora") why = "title \"" + title + "\"";
         return why.empty();
       }},
      {"the alarm message closes",
       [&] {
         floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);  // off: no second alarm
         gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
       },
       [&](std::string &) { return testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }},
      EndRun(dlg),
  });
  dlg.DoModal();
  ASSERT_TRUE(steps.finished()) << steps.failure();
}

// Empty when the alarm message `box` stands above `owner` (its transient,
// stacked higher), is stacked above the always-on-top floating window too,
// and its frame lies whole in the work area; else what the X server has
// instead.
std::string NotReadableAbove(const std::string &display, GtkWidget *box, HWND owner, HWND floating) {
  std::string why = testsupport::NotAbove(display, Xid(box), Xid(owner));
  if (!why.empty()) return why;
  const std::vector<unsigned long> order = testsupport::StackingOrder(display);
  const auto at = std::find(order.begin(), order.end(), Xid(box));
  const auto floatingAt = std::find(order.begin(), order.end(), Xid(floating));
  if (floatingAt == order.end() || at < floatingAt)
    return "stacking position " + std::to_string(at - order.begin()) + ", the floating window's " +
           std::to_string(floatingAt - order.begin());
  GdkRectangle frame{}, area{};
  gdk_window_get_frame_extents(gtk_widget_get_window(box), &frame);
  GdkDisplay *d = gdk_display_get_default();
  GdkMonitor *m = gdk_display_get_primary_monitor(d);
  gdk_monitor_get_workarea(m ? m : gdk_display_get_monitor(d, 0), &area);
  if (frame.x < area.x || frame.y < area.y || frame.x + frame.width > area.x + area.width ||
      frame.y + frame.height > area.y + area.height)
    return "frame " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + "+" + std::to_string(frame.x) +
           "+" + std::to_string(frame.y) + " outside the work area " + std::to_string(area.width) + "x" +
           std::to_string(area.height) + "+" + std::to_string(area.x) + "+" + std::to_string(area.y);
  return {};
}

// Both prices above their thresholds: two messages follow one another, with
// no window of the program active (the main window hidden, the floating
// window never clicked).
// Switches the alarm on with both prices above their thresholds and asks for
// the next refresh, which opens both alarm messages.
void CrossBothThresholds(CSUSPENDDLG *floating) {
  floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);
  floating->m_pSetDlg->SetDlgItemText(IDC_ALARM_A, L"3000");
  floating->m_pSetDlg->SetDlgItemText(IDC_ALARM_B, L"9000");
  {
    std::lock_guard<std::mutex> lock(GetQuoteLock());
    GetQuoteRecord().m_strPriceA = L"3500.5";
    GetQuoteRecord().m_strPriceB = L"9500";
  }
  floating->PostMessage(WM_TIMER, CSUSPENDDLG::kRefreshTimer, 0);
}

TEST_F(DesktopGui, BothAlarmMessagesOfARefreshStandAboveTheFloatingWindowWhole) {
  CTickoraDlg dlg;
  theApp.m_pMainWnd = &dlg;  // as the program's start-up has it
  CSUSPENDDLG *floating = nullptr;
  GtkWidget *box = nullptr;
  unsigned long first = 0;
  Steps steps({
      RunStarted(dlg),
      {"timer 1 opens the first alarm message",
       [&] {
         dlg.ShowWindow(SW_HIDE);  // as the program starts
         floating = FloatingWindow(dlg.GetSafeHwnd());
         CrossBothThresholds(floating);
       },
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         first = Xid(box);
         return first != 0;
       }},
      {"the first stands above the floating window, whole on the screen", nullptr,
       [&](std::string &why) {
         why = NotReadableAbove(display_, box, floating->GetSafeHwnd(), floating->GetSafeHwnd());
         return why.empty();
       }},
      {"closing it opens the second", [&] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK); },
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         return Xid(box) && Xid(box) != first;
       }},
      {"the second stands above the floating window as well, whole on the screen", nullptr,
       [&](std::string &why) {
         why = NotReadableAbove(display_, box, floating->GetSafeHwnd(), floating->GetSafeHwnd());
         return why.empty();
       }},
      {"the second closes",
       [&] {
         floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);  // off: no further alarm
         gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
       },
       [&](std::string &) { return testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }},
      EndRun(dlg),
  });
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  ASSERT_TRUE(steps.finished()) << steps.failure();
}

// The activation requests (_NET_ACTIVE_WINDOW) the program sends the window
// manager, as the root window receives them: the window and the time of each.
// A manager that prevents focus stealing refuses a request of time 0.
class ActivationLog {
 public:
  ActivationLog() : root_(gdk_get_default_root_window()) {
    gdk_window_set_events(root_, GdkEventMask(gdk_window_get_events(root_) | GDK_SUBSTRUCTURE_MASK));
    // The message names the window it asks for, so it reaches GDK as that
    // window's: only the filter of every event sees it.
    gdk_window_add_filter(nullptr, &Filter, this);
  }
  ~ActivationLog() { gdk_window_remove_filter(nullptr, &Filter, this); }
  ActivationLog(const ActivationLog &) = delete;
  ActivationLog &operator=(const ActivationLog &) = delete;

  struct Request {
    unsigned long window, time;
  };
  std::vector<Request> requests;

 private:
  static GdkFilterReturn Filter(GdkXEvent *xevent, GdkEvent *, gpointer self) {
    const auto *e = static_cast<XEvent *>(xevent);
    if (e->type == ClientMessage && e->xclient.message_type == gdk_x11_get_xatom_by_name("_NET_ACTIVE_WINDOW"))
      static_cast<ActivationLog *>(self)->requests.push_back(
          {e->xclient.window, static_cast<unsigned long>(e->xclient.data.l[1])});
    return GDK_FILTER_CONTINUE;
  }

  GdkWindow *root_;
};

// The frame of a toolkit window on the screen.
GdkRectangle Frame(GtkWidget *w) {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(w), &frame);
  return frame;
}

// Both thresholds crossed in one refresh while the user works in the floating
// window: each message is owned by the floating window (the X server's
// WM_TRANSIENT_FOR), the second opens where the first did, and when the last
// closes the floating window has the focus again, by a request the window
// manager honours even when it prevents focus stealing (it has a time). As
// the program runs: the main window's first run, which lasts as long as the
// program, has no main window set (no theApp.m_pMainWnd).
TEST_F(DesktopGui, BothAlarmMessagesAreOwnedPlacedAlikeAndGiveTheFocusBack) {
  ActivationLog activations;
  CTickoraDlg dlg;
  CSUSPENDDLG *floating = nullptr;
  GtkWidget *box = nullptr;
  unsigned long first = 0;
  GdkRectangle firstFrame{};
  auto owned = [&](std::string &why) {
    const unsigned long owner = testsupport::TransientFor(display_, Xid(box));
    why = "WM_TRANSIENT_FOR " + Hex(owner) + ", the floating window " + Hex(Xid(floating->GetSafeHwnd()));
    return owner == Xid(floating->GetSafeHwnd());
  };
  Steps steps({
      RunStarted(dlg),
      {"the floating window is active",
       [&] {
         dlg.ShowWindow(SW_HIDE);  // as the program starts
         floating = FloatingWindow(dlg.GetSafeHwnd());
         floating->SetForegroundWindow();
       },
       [&](std::string &why) {
         why = "_NET_ACTIVE_WINDOW " + Hex(testsupport::ActiveWindow(display_));
         return testsupport::ActiveWindow(display_) == Xid(floating->GetSafeHwnd());
       }},
      {"timer 1 opens the first alarm message", [&] { CrossBothThresholds(floating); },
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         first = Xid(box);
         return first && gtk_widget_get_mapped(box);
       }},
      {"the first is owned by the floating window", nullptr, owned},
      {"closing the first opens the second",
       [&] {
         firstFrame = Frame(box);
         gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
       },
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         return Xid(box) && Xid(box) != first && gtk_widget_get_mapped(box);
       }},
      {"the second is owned by the floating window", nullptr, owned},
      {"the second stands where the first stood", nullptr,
       [&](std::string &why) {
         const GdkRectangle f = Frame(box);
         why = "at " + std::to_string(f.x) + "," + std::to_string(f.y) + ", the first at " +
               std::to_string(firstFrame.x) + "," + std::to_string(firstFrame.y);
         return std::abs(f.x - firstFrame.x) <= 2 && std::abs(f.y - firstFrame.y) <= 2;
       }},
      {"the second closes and the floating window has the focus again",
       [&] {
         floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);  // off: no further alarm
         gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
       },
       [&](std::string &why) {
         const unsigned long active = testsupport::ActiveWindow(display_);
         why = "_NET_ACTIVE_WINDOW " + Hex(active) + ", the floating window " + Hex(Xid(floating->GetSafeHwnd()));
         return testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG) == nullptr && active == Xid(floating->GetSafeHwnd());
       },
       std::chrono::seconds(10)},
      {"every activation of the floating window had a time", nullptr,
       [&](std::string &why) {
         int untimed = 0, timed = 0;
         for (const ActivationLog::Request &r : activations.requests)
           if (r.window == Xid(floating->GetSafeHwnd())) ++(r.time ? timed : untimed);
         why = std::to_string(untimed) + " of " + std::to_string(timed + untimed) + " at time 0";
         return timed > 0 && untimed == 0;
       },
       std::chrono::seconds(1)},
      EndRun(dlg),
  });
  dlg.DoModal();
  ASSERT_TRUE(steps.finished()) << steps.failure();
}

// With the main window shown, the message still belongs to the floating
// window: it stands above it, and above the main window too.
TEST_F(DesktopGui, AlarmMessageOfAShownMainWindowStandsAboveTheFloatingWindowToo) {
  CTickoraDlg dlg;
  theApp.m_pMainWnd = &dlg;  // as the program's start-up has it
  CSUSPENDDLG *floating = nullptr;
  GtkWidget *box = nullptr;
  Steps steps({
      RunStarted(dlg),
      {"the main window is shown", [&] { dlg.ShowWindow(SW_SHOW); },
       [&](std::string &) { return Xid(dlg.GetSafeHwnd()) && dlg.IsWindowVisible(); }},
      {"timer 1 opens the alarm message",
       [&] {
         floating = FloatingWindow(dlg.GetSafeHwnd());
         floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);
         floating->m_pSetDlg->SetDlgItemText(IDC_ALARM_A, L"");
         floating->m_pSetDlg->SetDlgItemText(IDC_ALARM_B, L"9000");
         {
           std::lock_guard<std::mutex> lock(GetQuoteLock());
           GetQuoteRecord().m_strPriceB = L"9500";
         }
         floating->PostMessage(WM_TIMER, CSUSPENDDLG::kRefreshTimer, 0);
       },
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         return Xid(box) != 0;
       }},
      {"it stands above the floating window and the main window, whole on the screen", nullptr,
       [&](std::string &why) {
         why = NotReadableAbove(display_, box, floating->GetSafeHwnd(), floating->GetSafeHwnd());
         const std::vector<unsigned long> order = testsupport::StackingOrder(display_);
         const auto at = std::find(order.begin(), order.end(), Xid(box));
         const auto mainAt = std::find(order.begin(), order.end(), Xid(dlg.GetSafeHwnd()));
         if (why.empty() && (at == order.end() || mainAt == order.end() || at < mainAt))
           why = "stacked below the main window";
         return why.empty();
       }},
      {"it closes",
       [&] {
         floating->SendMessage(WM_COMMAND, ID_MENU_ALARM, 0);  // off: no further alarm
         gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
       },
       [&](std::string &) { return testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }},
      EndRun(dlg),
  });
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  ASSERT_TRUE(steps.finished()) << steps.failure();
}

// The window type the X server has for a window of the program
// (_NET_WM_WINDOW_TYPE), e.g. "_NET_WM_WINDOW_TYPE_NORMAL"; empty for none.
std::string WindowType(HWND h) {
  GtkWidget *w = AfxGtkWidget(h);
  if (!w || !gtk_widget_get_realized(w)) return {};
  GdkAtom type, *atoms = nullptr;
  gint format = 0, length = 0;
  if (!gdk_property_get(gtk_widget_get_window(w), gdk_atom_intern_static_string("_NET_WM_WINDOW_TYPE"),
                        gdk_atom_intern_static_string("ATOM"), 0, 16, FALSE, &type, &format, &length,
                        reinterpret_cast<guchar **>(&atoms)))
    return {};
  gchar *name = length > 0 ? gdk_atom_name(atoms[0]) : nullptr;
  std::string result = name ? name : "";
  g_free(name);
  g_free(atoms);
  return result;
}

// Always-on-top is the floating window's alone: the main window is a normal
// window (window managers lift an unowned utility window into the layer of
// its group's top-most window), and another program's window that the user
// activates stands above it, and below the floating window.
TEST_F(DesktopGui, OnlyTheFloatingWindowStaysAboveAnotherProgramsWindow) {
  CTickoraDlg dlg;
  CSUSPENDDLG *floating = nullptr;
  pid_t other = -1;
  unsigned long otherWindow = 0;
  auto position = [&](unsigned long window) {
    const std::vector<unsigned long> order = testsupport::StackingOrder(display_);
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() ? -1 : int(at - order.begin());
  };
  Steps steps({
      RunStarted(dlg),
      {"the main window is shown beside the floating window",
       [&] {
         floating = FloatingWindow(dlg.GetSafeHwnd());
         dlg.ShowWindow(SW_SHOW);
       },
       [&](std::string &) {
         return position(Xid(dlg.GetSafeHwnd())) >= 0 && position(Xid(floating->GetSafeHwnd())) >= 0;
       }},
      {"the main window is a normal window, the floating window a utility window", nullptr,
       [&](std::string &why) {
         const std::string main = WindowType(dlg.GetSafeHwnd()), top = WindowType(floating->GetSafeHwnd());
         why = "main window " + main + ", floating window " + top;
         return main == "_NET_WM_WINDOW_TYPE_NORMAL" && top == "_NET_WM_WINDOW_TYPE_UTILITY";
       },
       std::chrono::seconds(2)},
      {"another program's window opens",
       [&] {
         other = testsupport::StartDaemon({"xmessage", "-name", "other", "another program"},
                                          {"DISPLAY=" + display_, "PATH=" + std::string(getenv("PATH"))});
       },
       [&](std::string &why) {
         why = other > 0 ? "xmessage's window is not managed" : "xmessage did not start";
         for (unsigned long w : testsupport::StackingOrder(display_))
           if (w != Xid(dlg.GetSafeHwnd()) && w != Xid(floating->GetSafeHwnd()) &&
               !gdk_x11_window_lookup_for_display(gdk_display_get_default(), w))
             otherWindow = w;
         return otherWindow != 0;
       }},
      {"activated, it stands above the main window and below the floating window",
       [&] { Xdotool("windowactivate " + Hex(otherWindow)); },
       [&](std::string &why) {
         const int main = position(Xid(dlg.GetSafeHwnd())), mine = position(otherWindow),
                   top = position(Xid(floating->GetSafeHwnd()));
         why = "stacking positions: main window " + std::to_string(main) + ", the other program's " +
               std::to_string(mine) + ", floating window " + std::to_string(top);
         return testsupport::ActiveWindow(display_) == otherWindow && main < mine && mine < top;
       },
       std::chrono::seconds(10)},
      EndRun(dlg),
  });
  dlg.DoModal();
  testsupport::EndChild(other);
  ASSERT_TRUE(steps.finished()) << steps.failure();
}

// The web processes of this program: its children that WebKit started.
std::vector<pid_t> WebProcesses() {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == getpid() && comm.rfind("WebKitWebProces", 0) == 0 && state != 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

// Counts the page's completions.
class PageDlg : public CTickoraDlg {
 public:
  int completions = 0;

 protected:
  void OnDocumentComplete(LPDISPATCH pDisp, LPCTSTR szUrl) override {
    CTickoraDlg::OnDocumentComplete(pDisp, szUrl);
    ++completions;
  }
};

// Reads texts of the page's elements by id, asynchronously: Query() asks,
// and last() is the answer to the latest question that came back.
class PageTexts {
 public:
  explicit PageTexts(std::string ids) : ids_(std::move(ids)) {}
  void Query(GtkWidget *view) {
    if (!view || *pending_) return;
    *pending_ = true;
    const std::string js = "JSON.stringify([" + ids_ +
                           "].map(function(i){var e=document.getElementById(i);"
                           "return e?e.textContent:null;}))";
    auto *state = new State{answer_, pending_};
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), js.c_str(), -1, nullptr, nullptr, nullptr, &Answered,
                                        state);
  }
  std::string last() const { return *answer_; }
  // Forgets the answers so far, and those of questions still under way.
  void Reset() {
    answer_ = std::make_shared<std::string>();
    pending_ = std::make_shared<bool>(false);
  }

 private:
  struct State {
    std::shared_ptr<std::string> answer;
    std::shared_ptr<bool> pending;
  };
  static void Answered(GObject *view, GAsyncResult *result, gpointer data) {
    std::unique_ptr<State> state(static_cast<State *>(data));
    *state->pending = false;
    if (JSCValue *v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
      gchar *text = jsc_value_to_string(v);
      *state->answer = text ? text : "";
      g_free(text);
      g_object_unref(v);
    }
  }

  std::string ids_;
  std::shared_ptr<std::string> answer_ = std::make_shared<std::string>();
  std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);
};

TEST_F(DesktopGui, PageComesBackWithItsFiguresWhenItsWebProcessIsKilled) {
  PageDlg dlg;
  PageTexts texts("'last1','suanli','nettotal'");
  const std::string figures = "[\"3012.50\",\"12,345\",\"12150075\"]";
  int completionsBefore = 0;
  std::vector<pid_t> killed;
  Clock::time_point killedAt, backAt;
  bool boxSeen = false;
  Steps steps({
      RunStarted(dlg),
      {"the page completes", nullptr, [&](std::string &) { return dlg.completions >= 1; }},
      // The quote timer is stopped, so only the page's own recovery can put
      // the figures back after the kill.
      {"the quote timer writes the figures into the page",
       [&] {
         dlg.KillTimer(1);
         dlg.m_mapQuotes.Set(L"last1", L"3012.50");
         dlg.m_mapQuotes.Set(L"suanli", L"12,345");
         dlg.m_mapQuotes.Set(L"nettotal", L"12150075");
         dlg.SendMessage(WM_TIMER, 1, 0);
       },
       [&](std::string &why) {
         texts.Query(AfxGtkWebView(dlg.GetSafeHwnd()));
         why = "the page shows " + texts.last();
         return texts.last() == figures;
       }},
      {"the web process is killed",
       [&] {
         completionsBefore = dlg.completions;
         texts.Reset();
         killed = WebProcesses();
         for (pid_t pid : killed) kill(pid, SIGKILL);
         killedAt = Clock::now();
       },
       [&](std::string &why) {
         why = "no web process among this program's children";
         return !killed.empty();
       }},
      {"the page completes again", nullptr, [&](std::string &) { return dlg.completions > completionsBefore; }},
      {"the page shows the figures again", nullptr,
       [&](std::string &why) {
         texts.Query(AfxGtkWebView(dlg.GetSafeHwnd()));
         why = "the page shows " + texts.last();
         if (texts.last() != figures) return false;
         backAt = Clock::now();
         return true;
       }},
      EndRun(dlg),
  });
  steps.watch = [&] { boxSeen = boxSeen || testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG); };
  dlg.DoModal();
  ASSERT_TRUE(steps.finished()) << steps.failure();
  EXPECT_FALSE(boxSeen) << "the user was told of a recovery that succeeded";
  std::cout << "web process killed: " << killed.size() << "; page back with its figures after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(backAt - killedAt).count() << " ms\n";
}

// The page cannot be loaded again (its file is gone): the user is told, and
// the program goes on.
TEST_F(DesktopGui, FailedReloadAfterTheWebProcessEndsIsReported) {
  testsupport::TempDir res;
  for (const auto &f : std::filesystem::directory_iterator(TICKORA_SOURCE_DIR "/client/res"))
    std::filesystem::copy(f.path(), res.File(f.path().filename().string()));
  SetResourceFolder(MultiByteToWide(CP_UTF8, res.path()));
  PageDlg dlg;
  std::vector<pid_t> killed;
  GtkWidget *box = nullptr;
  std::string text;
  Steps steps({
      RunStarted(dlg),
      {"the page completes", nullptr, [&](std::string &) { return dlg.completions >= 1; }},
      {"the web process is killed with the page's file gone",
       [&] {
         std::filesystem::remove(res.File("tickora_dialog.html"));
         killed = WebProcesses();
         for (pid_t pid : killed) kill(pid, SIGKILL);
       },
       [&](std::string &why) {
         why = "no web process among this program's children";
         return !killed.empty();
       }},
      {"a message box tells the user", nullptr,
       [&](std::string &) {
         box = testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG);
         if (!box) return false;
         gchar *t = nullptr;
         g_object_get(box, "text", &t, nullptr);
         text = t ? t : "";
         g_free(t);
         return true;
       }},
      {"the message box closes", [&] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK); },
       [&](std::string &) { return testsupport::OpenToplevel(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }},
      {"the main window goes on", nullptr, [&](std::string &) { return IsWindow(dlg.GetSafeHwnd()) != FALSE; }},
      EndRun(dlg),
  });
  dlg.DoModal();
  ASSERT_TRUE(steps.finished()) << steps.failure();
  EXPECT_EQ(text, "网页进程意外结束，页面未能重新载入。");
}

}  // namespace
