// Tray icons of the GTK backend on a session bus and an X server of the
// suite's own: a StatusNotifierItem where the bus has a watcher (the test's
// own, as a panel's would be), read back and driven over D-Bus; an XEmbed icon
// in a tray host (trayer) where there is none; and the move between the two
// when a watcher appears or goes away.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/window/afxwin.h"
#include "platform/window/gtk_probe.h"
#include "platform/window/shellnotify.h"
#include "platform/window/window_resources.h"
#include "tests/support/deadline.h"
#include "tests/support/gtk_wait.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;

const UINT kTemplate = 900;
const UINT kIconRes = 128;
const UINT kId = 136;
const UINT kCallback = WM_USER + 10;
const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
const char kItemInterface[] = "org.kde.StatusNotifierItem";

bool Spin(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
  return testsupport::SpinUntil(done, limit);
}

// ------------------------------------------------------------ D-Bus, from the test's side

// A call made while the main loop runs (the item answers from this thread's
// loop too); the reply, or nullptr and the error's text in *error.
GVariant *Call(GDBusConnection *bus, const char *dest, const char *path, const char *iface, const char *method,
               GVariant *args, std::string *error = nullptr) {
  struct Result {
    bool done = false;
    GVariant *reply = nullptr;
    std::string error;
  };
  auto *result = new Result;
  g_dbus_connection_call(
      bus, dest, path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      [](GObject *source, GAsyncResult *res, gpointer p) {
        auto *r = static_cast<Result *>(p);
        GError *e = nullptr;
        r->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
        if (e) {
          r->error = e->message;
          g_error_free(e);
        }
        r->done = true;
      },
      result);
  // The call itself times out after 10 s; its callback always comes.
  const bool done = Spin([&] { return result->done; }, 15s);
  EXPECT_TRUE(done) << method << " on " << dest << " got no answer within 15 s";
  if (!done) return nullptr;  // the callback still owns the result
  GVariant *reply = result->reply;
  if (error) *error = result->error;
  delete result;
  return reply;
}

GVariant *ItemProperty(GDBusConnection *bus, const std::string &item, const char *name) {
  std::string error;
  GVariant *reply = Call(bus, item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kItemInterface, name), &error);
  EXPECT_NE(reply, nullptr) << "property " << name << ": " << error;
  if (!reply) return nullptr;
  GVariant *value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::string StringProperty(GDBusConnection *bus, const std::string &item, const char *name) {
  GVariant *v = ItemProperty(bus, item, name);
  if (!v) return "<none>";
  std::string s = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)
                      ? g_variant_get_string(v, nullptr)
                      : "<type " + std::string(g_variant_get_type_string(v)) + ">";
  g_variant_unref(v);
  return s;
}

// The well-known names the connection with the unique name `unique` holds.
std::vector<std::string> NamesOf(GDBusConnection *bus, const std::string &unique) {
  std::vector<std::string> names;
  GVariant *reply =
      Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr);
  if (!reply) return names;
  GVariantIter *it = nullptr;
  const gchar *name;
  g_variant_get(reply, "(as)", &it);
  while (g_variant_iter_next(it, "&s", &name)) {
    if (name[0] == ':') continue;
    GVariant *owner = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                           g_variant_new("(s)", name));
    if (!owner) continue;
    const gchar *o = nullptr;
    g_variant_get(owner, "(&s)", &o);
    if (unique == o) names.push_back(name);
    g_variant_unref(owner);
  }
  g_variant_iter_free(it);
  g_variant_unref(reply);
  return names;
}

// The process of the connection with the name; 0 when the bus does not say.
guint32 ProcessOf(GDBusConnection *bus, const std::string &name) {
  GVariant *reply = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()));
  guint32 pid = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
  }
  return pid;
}

bool HasOwner(GDBusConnection *bus, const std::string &name) {
  GVariant *reply = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", name.c_str()));
  gboolean has = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
  }
  return has;
}

// A StatusNotifierWatcher as a panel runs it: it takes registrations, drops
// an item whose name leaves the bus, and says both by its signals. A refusing
// one answers every registration with an error; one that drops the first
// registration answers it as accepted and lists nothing, as GNOME's extension
// does when it loses an item at start-up. It lists an item by its bus name,
// followed by `pathSeparator` and its path when that is not empty ("/" as
// Plasma lists, "@" as GNOME's extension does).
class TestWatcher {
 public:
  enum Mode { kAccepting, kRefusing, kDroppingFirst };
  TestWatcher(const std::string &address, Mode mode = kAccepting, std::string pathSeparator = "")
      : mode_(mode), pathSeparator_(std::move(pathSeparator)) {
    GError *error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, &error);
    EXPECT_NE(bus_, nullptr) << "the watcher could not connect: " << (error ? error->message : "");
    if (error) g_error_free(error);
    if (!bus_) return;
    static GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
        "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<property name='ProtocolVersion' type='i' access='read'/>"
        "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
        "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
        "<signal name='StatusNotifierHostRegistered'/>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&OnMethod, &OnProperty, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    ownerChanged_ = g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                       "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, &OnOwnerChanged, this, nullptr);
    name_ = g_bus_own_name_on_connection(
        bus_, kWatcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection *, const gchar *, gpointer self) { static_cast<TestWatcher *>(self)->owned_ = true; },
        nullptr, this, nullptr);
    EXPECT_TRUE(Spin([&] { return owned_; })) << "the watcher did not get its name within 20 s";
  }
  ~TestWatcher() { Stop(); }
  TestWatcher(const TestWatcher &) = delete;
  TestWatcher &operator=(const TestWatcher &) = delete;

  // The watcher leaves the bus, as when its panel ends.
  void Stop() {
    if (!bus_) return;
    g_bus_unown_name(name_);
    g_dbus_connection_signal_unsubscribe(bus_, ownerChanged_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

  GDBusConnection *bus() const { return bus_; }
  const std::set<std::string> &items() const { return items_; }
  int registrations() const { return registrations_; }
  // The service argument of every registration, in order.
  const std::vector<std::string> &services() const { return services_; }
  int unregistered() const { return unregistered_; }

 private:
  static void OnMethod(GDBusConnection *bus, const gchar *sender, const gchar *, const gchar *, const gchar *method,
                       GVariant *args, GDBusMethodInvocation *invocation, gpointer self) {
    auto *me = static_cast<TestWatcher *>(self);
    if (std::strcmp(method, "RegisterStatusNotifierItem") != 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    ++me->registrations_;
    const gchar *service = nullptr;
    g_variant_get(args, "(&s)", &service);
    me->services_.push_back(service);
    if (me->mode_ == kRefusing) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "refused");
      return;
    }
    if (me->mode_ == kDroppingFirst && me->registrations_ == 1) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // A service may be given as a bus name or as an object path of the sender.
    const std::string name = service[0] == '/' ? sender : service;
    me->items_.insert(name);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", kWatcherName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", name.c_str()), nullptr);
  }

  static GVariant *OnProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *name,
                              GError **, gpointer self) {
    auto *me = static_cast<TestWatcher *>(self);
    if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto &item : me->items_) {
      const std::string entry = me->pathSeparator_.empty() ? item : item + me->pathSeparator_ + "/StatusNotifierItem";
      g_variant_builder_add(&list, "s", entry.c_str());
    }
    return g_variant_builder_end(&list);
  }

  static void OnOwnerChanged(GDBusConnection *bus, const gchar *, const gchar *, const gchar *, const gchar *,
                             GVariant *args, gpointer self) {
    auto *me = static_cast<TestWatcher *>(self);
    const gchar *name, *oldOwner, *newOwner;
    g_variant_get(args, "(&s&s&s)", &name, &oldOwner, &newOwner);
    if (*newOwner || !me->items_.erase(name)) return;
    ++me->unregistered_;
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", kWatcherName,
                                  "StatusNotifierItemUnregistered", g_variant_new("(s)", name), nullptr);
  }

  const Mode mode_;
  const std::string pathSeparator_;
  GDBusConnection *bus_ = nullptr;
  guint object_ = 0, ownerChanged_ = 0, name_ = 0;
  bool owned_ = false;
  std::set<std::string> items_;
  int registrations_ = 0, unregistered_ = 0;
  std::vector<std::string> services_;
};

// The signals an item sends, by name.
class SignalLog {
 public:
  SignalLog(GDBusConnection *bus, const std::string &sender) : bus_(bus) {
    id_ = g_dbus_connection_signal_subscribe(
        bus, sender.c_str(), kItemInterface, nullptr, "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *signal, GVariant *,
           gpointer self) { ++static_cast<SignalLog *>(self)->counts[signal]; },
        this, nullptr);
    // The subscription reaches the bus before anything the test does next:
    // the bus answers a connection's calls in order.
    if (GVariant *id =
            Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr))
      g_variant_unref(id);
  }
  ~SignalLog() { g_dbus_connection_signal_unsubscribe(bus_, id_); }
  std::map<std::string, int> counts;

 private:
  GDBusConnection *bus_;
  guint id_;
};

// ------------------------------------------------------------ the item's menu

const char kMenuPath[] = "/MenuBar";
const char kMenuInterface[] = "com.canonical.dbusmenu";

// A menu item as a panel reads it: its id, its properties as "name=value"
// pairs (values as GVariant prints them) in name order, its children.
struct MenuEntry {
  gint32 id = -1;
  std::string props;
  std::vector<MenuEntry> children;
};

// What a value prints as.
std::string Printed(GVariant *v) {
  gchar *text = g_variant_print(v, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

std::string Describe(GVariant *props) {
  std::vector<std::string> pairs;
  GVariantIter iter;
  const gchar *name = nullptr;
  GVariant *value = nullptr;
  g_variant_iter_init(&iter, props);
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    pairs.push_back(std::string(name) + "=" + Printed(value));
    g_variant_unref(value);
  }
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto &p : pairs) out += (out.empty() ? "" : " ") + p;
  return out;
}

MenuEntry ParseLayout(GVariant *layout) {
  MenuEntry e;
  GVariant *props = nullptr, *children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &e.id, &props, &children);
  e.props = Describe(props);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant *boxed = g_variant_get_child_value(children, i);
    GVariant *child = g_variant_get_variant(boxed);
    e.children.push_back(ParseLayout(child));
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return e;
}

// GetLayout: the revision and the layout; revision 0 and the error's text in
// *error when the call fails.
std::pair<guint32, MenuEntry> GetLayout(GDBusConnection *bus, const std::string &item, gint32 parent, gint32 depth,
                                        std::string *error = nullptr) {
  std::string failure;
  GVariant *reply = Call(bus, item.c_str(), kMenuPath, kMenuInterface, "GetLayout",
                         g_variant_new("(ii@as)", parent, depth, g_variant_new_strv(nullptr, 0)), &failure);
  if (error) *error = failure;
  if (!reply) {
    EXPECT_TRUE(error) << "GetLayout(" << parent << ", " << depth << "): " << failure;
    return {0, MenuEntry{}};
  }
  guint32 revision = 0;
  GVariant *layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  MenuEntry root = ParseLayout(layout);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return {revision, root};
}

// A call of the menu's interface; its reply, or nullptr after a failure.
GVariant *MenuCall(GDBusConnection *bus, const std::string &item, const char *method, GVariant *args) {
  std::string error;
  GVariant *reply = Call(bus, item.c_str(), kMenuPath, kMenuInterface, method, args, &error);
  EXPECT_NE(reply, nullptr) << method << ": " << error;
  return reply;
}

bool AboutToShow(GDBusConnection *bus, const std::string &item, gint32 id) {
  gboolean needUpdate = FALSE;
  if (GVariant *reply = MenuCall(bus, item, "AboutToShow", g_variant_new("(i)", id))) {
    g_variant_get(reply, "(b)", &needUpdate);
    g_variant_unref(reply);
  }
  return needUpdate;
}

// The revisions the menu's LayoutUpdated signals carried.
class LayoutLog {
 public:
  LayoutLog(GDBusConnection *bus, const std::string &sender) : bus_(bus) {
    id_ = g_dbus_connection_signal_subscribe(
        bus, sender.c_str(), kMenuInterface, "LayoutUpdated", kMenuPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *args,
           gpointer self) {
          guint32 revision = 0;
          gint32 parent = -1;
          g_variant_get(args, "(ui)", &revision, &parent);
          static_cast<LayoutLog *>(self)->revisions.push_back({revision, parent});
        },
        this, nullptr);
    // As in SignalLog: the subscription reaches the bus before the next call.
    if (GVariant *id =
            Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr))
      g_variant_unref(id);
  }
  ~LayoutLog() { g_dbus_connection_signal_unsubscribe(bus_, id_); }
  std::vector<std::pair<guint32, gint32>> revisions;  // revision, parent

 private:
  GDBusConnection *bus_;
  guint id_;
};

// A window's _NET_STARTUP_ID; empty when it has none.
std::string StartupId(GtkWidget *window) {
  if (!window || !gtk_widget_get_realized(window)) return {};
  GdkAtom type;
  gint format = 0, length = 0;
  guchar *data = nullptr;
  if (!gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern_static_string("_NET_STARTUP_ID"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 0, 1024, FALSE, &type, &format, &length, &data))
    return {};
  std::string id(reinterpret_cast<char *>(data), length);
  g_free(data);
  return id;
}

// ------------------------------------------------------------ the owner window

// Records the tray callbacks and acts on a double click as the tray icon's
// owner does: brings itself to the front, shown.
class Owner : public CDialog {
 public:
  Owner() : CDialog(kTemplate) {}
  std::vector<std::pair<WPARAM, LPARAM>> got;
  std::vector<UINT> commands;  // WM_COMMAND 100 to 199
  std::function<void()> onRightButton;

 protected:
  LRESULT OnTray(WPARAM w, LPARAM l) {
    got.push_back({w, l});
    if (l == WM_LBUTTONDBLCLK) {
      SetForegroundWindow();
      ShowWindow(SW_SHOWNORMAL);
    }
    if (l == WM_RBUTTONUP && onRightButton) onRightButton();
    return 1;
  }
  void OnCommand(UINT id) { commands.push_back(id); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Owner, CDialog)
ON_MESSAGE(kCallback, OnTray)
ON_COMMAND_RANGE(100, 199, OnCommand)
END_MESSAGE_MAP()

// ------------------------------------------------------------ the suite

// A tray host on the suite's X server.
class TrayHost {
 public:
  TrayHost() {
    const char *argv[] = {"trayer", "--edge",       "top",   "--align",  "right", "--widthtype", "pixel", "--width",
                          "64",     "--heighttype", "pixel", "--height", "32",    "--expand",    "false", nullptr};
    if (posix_spawnp(&pid_, "trayer", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) pid_ = -1;
  }
  ~TrayHost() { testsupport::EndChild(pid_); }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool Embedded(HWND h) {
  GtkStatusIcon *icon = AfxTrayStatusIcon(h, kId);
  return icon && gtk_status_icon_is_embedded(icon);
}
#pragma GCC diagnostic pop

// The icon's image: 3 x 2 pixels, one half transparent, one fully; its
// pixels as the protocol carries them (A, R, G, B each).
const guint8 kRgba[] = {255, 0,  0,  255, 0,  255, 0,  128, 0,   0,   255, 0,
                        10,  20, 30, 255, 40, 50,  60, 200, 255, 255, 255, 255};
std::vector<guint8> ExpectedArgb() {
  std::vector<guint8> out;
  for (size_t i = 0; i < sizeof kRgba; i += 4)
    out.insert(out.end(), {kRgba[i + 3], kRgba[i], kRgba[i + 1], kRgba[i + 2]});
  return out;
}

class ShellNotifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_ = new testsupport::XServer;
    bus_ = new testsupport::SessionBus;
    if (x_->display().empty() || bus_->address().empty()) return;
    // The whole process uses them: the toolkit's display, and the session
    // bus the tray stand-in asks for its watcher.
    setenv("DISPLAY", x_->display().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // the toolkit's accessibility bridge stays off the bus
    ready_ = AfxSetBackend(BACKEND_GTK);
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_data(kRgba, GDK_COLORSPACE_RGB, TRUE, 8, 3, 2, 12, nullptr, nullptr);
    ready_ = ready_ && gdk_pixbuf_save(pixbuf, dir_.File("icon.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    RegisterIconResource(kIconRes, MultiByteToWide(CP_UTF8, dir_.File("icon.png")).c_str());
  }
  static void TearDownTestSuite() {
    delete bus_;
    delete x_;
  }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no X server or no session bus (Xvfb, dbus-daemon)";
    RegisterDialogTemplate({kTemplate, 100, 50, WS_POPUP | WS_SYSMENU, 0, nullptr, 9, {}});
    ASSERT_TRUE(owner_.Create(kTemplate, nullptr));
    GError *error = nullptr;
    client_ =
        g_dbus_connection_new_for_address_sync(bus_->address().c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    ASSERT_NE(client_, nullptr) << error->message;
  }
  void TearDown() override {
    HeadlessTrayReset();
    if (client_) {
      g_dbus_connection_close_sync(client_, nullptr, nullptr);
      g_object_unref(client_);
    }
  }

  HICON Icon() { return app_.LoadIcon(kIconRes); }

  BOOL Notify(DWORD message, UINT flags, HICON icon, const wchar_t *tip) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner_.GetSafeHwnd();
    nid.uID = kId;
    nid.uFlags = flags;
    nid.uCallbackMessage = kCallback;
    nid.hIcon = icon;
    std::wcsncpy(nid.szTip, tip, 127);
    return Shell_NotifyIconW(message, &nid);
  }
  BOOL Add() { return Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, Icon(), L"Tickora"); }

  // The icon's registered item, once the watcher has it (up to 20 s).
  std::string WaitForItem(const TestWatcher &watcher) {
    std::string name;
    const bool shown = Spin([&] {
      name = AfxTrayItemName(owner_, kId);
      return !name.empty() && watcher.items().count(name);
    });
    EXPECT_TRUE(shown) << "no StatusNotifierItem registered with the watcher within 20 s";
    return shown ? name : std::string();
  }

  static testsupport::XServer *x_;
  static testsupport::SessionBus *bus_;
  static testsupport::TempDir dir_;
  static bool ready_;
  CWinApp app_;
  Owner owner_;
  GDBusConnection *client_ = nullptr;
};
testsupport::XServer *ShellNotifyTest::x_ = nullptr;
testsupport::SessionBus *ShellNotifyTest::bus_ = nullptr;
testsupport::TempDir ShellNotifyTest::dir_;
bool ShellNotifyTest::ready_ = false;

TEST_F(ShellNotifyTest, ItemShowsTheIconAndTheTipAndFollowsChanges) {
  TestWatcher watcher(bus_->address());
  ASSERT_TRUE(Add());
  const std::string item = WaitForItem(watcher);
  ASSERT_FALSE(item.empty());
  // Registered by its object path, under the connection's unique name, which
  // also holds a bus name of the protocol's form.
  EXPECT_EQ(watcher.services(), std::vector<std::string>{"/StatusNotifierItem"});
  EXPECT_EQ(item[0], ':') << item;
  const std::vector<std::string> names = NamesOf(client_, item);
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string &n) {
    return std::regex_match(n, std::regex("org\\.kde\\.StatusNotifierItem-" + std::to_string(getpid()) + "-[0-9]+"));
  })) << "the item's connection holds no org.kde.StatusNotifierItem-<pid>-<n> name";
  EXPECT_EQ(AfxTrayStatusIcon(owner_, kId), nullptr) << "an XEmbed icon beside the item";

  EXPECT_EQ(StringProperty(client_, item, "Category"), "ApplicationStatus");
  EXPECT_EQ(StringProperty(client_, item, "Status"), "Active");
  EXPECT_EQ(StringProperty(client_, item, "Title"), "Tickora");
  EXPECT_EQ(StringProperty(client_, item, "Menu"), "/MenuBar");
  EXPECT_FALSE(StringProperty(client_, item, "Id").empty());
  if (GVariant *isMenu = ItemProperty(client_, item, "ItemIsMenu")) {
    EXPECT_FALSE(g_variant_get_boolean(isMenu));
    g_variant_unref(isMenu);
  }
  if (GVariant *tip = ItemProperty(client_, item, "ToolTip")) {
    const gchar *title = nullptr;
    g_variant_get_child(tip, 2, "&s", &title);
    EXPECT_STREQ(title, "Tickora");
    g_variant_unref(tip);
  }
  if (GVariant *pixmaps = ItemProperty(client_, item, "IconPixmap")) {
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 w = 0, h = 0;
    GVariant *bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    gsize n = 0;
    const auto *data = static_cast<const guint8 *>(g_variant_get_fixed_array(bytes, &n, 1));
    EXPECT_EQ(std::vector<guint8>(data, data + n), ExpectedArgb());
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);
  }

  // NIM_MODIFY: the panels hear what changed and read it anew.
  SignalLog signals(client_, item);
  ASSERT_TRUE(Notify(NIM_MODIFY, NIF_TIP, nullptr, L"Tickora 提醒"));
  ASSERT_TRUE(Spin([&] { return signals.counts["NewToolTip"] && signals.counts["NewTitle"]; }))
      << "no NewToolTip and NewTitle within 20 s";
  EXPECT_EQ(StringProperty(client_, item, "Title"), "Tickora 提醒");
  EXPECT_EQ(signals.counts["NewIcon"], 0);
  ASSERT_TRUE(Notify(NIM_MODIFY, NIF_ICON, nullptr, L""));
  ASSERT_TRUE(Spin([&] { return signals.counts["NewIcon"] > 0; })) << "no NewIcon within 20 s";
  EXPECT_EQ(StringProperty(client_, item, "IconName"), "application-x-executable");
  if (GVariant *pixmaps = ItemProperty(client_, item, "IconPixmap")) {
    EXPECT_EQ(g_variant_n_children(pixmaps), 0u);
    g_variant_unref(pixmaps);
  }
  EXPECT_EQ(AfxTrayItemName(owner_, kId), item) << "a change keeps the item";

  // NIM_DELETE: the name leaves the bus, and the watcher drops the item.
  ASSERT_TRUE(Notify(NIM_DELETE, 0, nullptr, L""));
  EXPECT_TRUE(Spin([&] { return watcher.items().empty(); })) << "the watcher still lists the item after 20 s";
  EXPECT_EQ(watcher.unregistered(), 1);
  EXPECT_FALSE(HasOwner(client_, item));
}

TEST_F(ShellNotifyTest, ActivateAndContextMenuReachTheOwnerAsTheMouseWould) {
  TestWatcher watcher(bus_->address());
  ASSERT_TRUE(Add());
  const std::string item = WaitForItem(watcher);
  ASSERT_FALSE(item.empty());
  ASSERT_FALSE(owner_.IsWindowVisible());

  // The panel's activation token comes first (Plasma and GNOME send one),
  // then Activate: the double click, which shows the hidden owner; the owner
  // brings itself to the front with the token, which the window manager
  // reads from the window (_NET_STARTUP_ID).
  GVariant *reply = Call(client_, item.c_str(), "/StatusNotifierItem", kItemInterface, "ProvideXdgActivationToken",
                         g_variant_new("(s)", "panel-token-7"));
  ASSERT_NE(reply, nullptr) << "ProvideXdgActivationToken was not answered";
  g_variant_unref(reply);
  reply =
      Call(client_, item.c_str(), "/StatusNotifierItem", kItemInterface, "Activate", g_variant_new("(ii)", 1200, 10));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  ASSERT_TRUE(Spin([&] { return !owner_.got.empty(); })) << "the owner got no callback for Activate within 20 s";
  EXPECT_EQ(owner_.got[0], (std::pair<WPARAM, LPARAM>(kId, WM_LBUTTONDBLCLK)));
  EXPECT_TRUE(owner_.IsWindowVisible());
  std::string startupId;
  EXPECT_TRUE(Spin([&] {
    startupId = StartupId(AfxGtkWidget(owner_.GetSafeHwnd()));
    return startupId == "panel-token-7";
  })) << "the owner's window carries the startup id \""
      << startupId << "\", not the panel's token";

  // ContextMenu: the right button's release, so the owner runs its own menu.
  // The panel has its answer while that menu is still open.
  bool answeredDuringMenu = false;
  owner_.onRightButton = [&] { answeredDuringMenu = Spin([&] { return reply != nullptr; }, 10s); };
  reply = nullptr;
  g_dbus_connection_call(
      client_, item.c_str(), "/StatusNotifierItem", kItemInterface, "ContextMenu", g_variant_new("(ii)", 1200, 10),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      [](GObject *source, GAsyncResult *res, gpointer p) {
        GVariant *r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
        *static_cast<GVariant **>(p) = r ? r : g_variant_ref_sink(g_variant_new("()"));
      },
      &reply);
  ASSERT_TRUE(Spin([&] { return owner_.got.size() == 2 && reply; }))
      << "the owner got no callback for ContextMenu, or the call no answer, within 20 s";
  g_variant_unref(reply);
  EXPECT_EQ(owner_.got[1], (std::pair<WPARAM, LPARAM>(kId, WM_RBUTTONUP)));
  EXPECT_TRUE(answeredDuringMenu) << "ContextMenu was answered only after the owner's menu closed";
  owner_.onRightButton = nullptr;

  // The other actions of a panel mean nothing here, and are still answered.
  for (const char *method : {"SecondaryActivate", "Scroll"}) {
    GVariant *args =
        std::strcmp(method, "Scroll") == 0 ? g_variant_new("(is)", 1, "vertical") : g_variant_new("(ii)", 0, 0);
    GVariant *r = Call(client_, item.c_str(), "/StatusNotifierItem", kItemInterface, method, args);
    EXPECT_NE(r, nullptr) << method;
    if (r) g_variant_unref(r);
  }
  testsupport::SpinFor(200ms);
  EXPECT_EQ(owner_.got.size(), 2u);
}

// The item's menu is the popup its owner opens for the right button, read
// over D-Bus as a panel reads it: texts with their mnemonics, separators,
// states, submenus; a click sends the owner the item's command; a menu that
// changed is a new revision, announced.
TEST_F(ShellNotifyTest, ItemExportsTheOwnersMenu) {
  bool alarm = true;
  int opened = 0;
  owner_.onRightButton = [&] {
    ++opened;
    CMenu menu, more;
    menu.CreatePopupMenu();
    more.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 100, L"&Open_page\tCtrl+O");
    menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
    menu.AppendMenu(MF_STRING | (alarm ? MF_CHECKED : MF_UNCHECKED), 101, L"警报");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 102, L"Fish && Chips");
    more.AppendMenu(MF_STRING, 103, L"退出");
    menu.AppendMenu(MF_POPUP, (UINT_PTR)more.Detach(), L"&More");
    menu.SetDefaultItem(0, TRUE);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, 0, 0, &owner_);
  };
  TestWatcher watcher(bus_->address());
  ASSERT_TRUE(Add());
  const std::string item = WaitForItem(watcher);
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(opened, 0) << "the menu was read before a panel asked for it";
  if (GVariant *version = Call(client_, item.c_str(), kMenuPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kMenuInterface, "Version"))) {
    GVariant *v = nullptr;
    g_variant_get(version, "(v)", &v);
    EXPECT_EQ(g_variant_get_uint32(v), 3u);
    g_variant_unref(v);
    g_variant_unref(version);
  }

  const auto [revision, root] = GetLayout(client_, item, 0, -1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.props, "children-display='submenu'");
  std::vector<std::string> props;
  for (const auto &child : root.children) props.push_back(child.props);
  EXPECT_EQ(props, (std::vector<std::string>{"label='_Open__page' x-tickora-default=true", "type='separator'",
                                             "label='警报' toggle-state=1 toggle-type='checkmark'",
                                             "enabled=false label='Fish & Chips'",
                                             "children-display='submenu' label='_More'"}));
  ASSERT_EQ(root.children.size(), 5u);
  const MenuEntry &more = root.children[4];
  ASSERT_EQ(more.children.size(), 1u);
  EXPECT_EQ(more.children[0].props, "label='退出'");
  EXPECT_TRUE(owner_.commands.empty()) << "reading the menu chose an item";

  // A layout from a submenu, or without children; an unknown item is an error.
  EXPECT_TRUE(GetLayout(client_, item, 0, 0).second.children.empty());
  const MenuEntry sub = GetLayout(client_, item, more.id, -1).second;
  EXPECT_EQ(sub.props, more.props);
  ASSERT_EQ(sub.children.size(), 1u);
  EXPECT_EQ(sub.children[0].id, more.children[0].id);
  std::string error;
  GetLayout(client_, item, 9999, -1, &error);
  EXPECT_NE(error, "") << "GetLayout of an unknown item succeeded";
  EXPECT_EQ(opened, 1) << "the menu was read again without a panel about to show it";

  // A click on the grayed item does nothing; on the default item and, in a
  // group with an unknown item, on the submenu's item it sends their commands.
  for (const gint32 id : {root.children[3].id, root.children[0].id})
    if (GVariant *r =
            MenuCall(client_, item, "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)))
      g_variant_unref(r);
  GVariantBuilder group;
  g_variant_builder_init(&group, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&group, "(isvu)", more.children[0].id, "clicked", g_variant_new_int32(0), 0u);
  g_variant_builder_add(&group, "(isvu)", 9999, "clicked", g_variant_new_int32(0), 0u);
  if (GVariant *r = MenuCall(client_, item, "EventGroup", g_variant_new("(a(isvu))", &group))) {
    EXPECT_EQ(Printed(r), "([9999],)");
    g_variant_unref(r);
  }
  EXPECT_TRUE(Spin([&] { return owner_.commands.size() >= 2; })) << "the owner got no two commands within 20 s";
  testsupport::SpinFor(200ms);
  EXPECT_EQ(owner_.commands, (std::vector<UINT>{100, 103}));

  // Before a panel shows the menu it is read again: unchanged, nothing is
  // announced; changed, it has a new revision, announced with LayoutUpdated.
  LayoutLog layouts(client_, item);
  EXPECT_FALSE(AboutToShow(client_, item, 0));
  EXPECT_EQ(opened, 2);
  alarm = false;
  EXPECT_TRUE(AboutToShow(client_, item, 0));
  ASSERT_TRUE(Spin([&] { return !layouts.revisions.empty(); })) << "no LayoutUpdated within 20 s";
  EXPECT_GT(layouts.revisions[0].first, revision);
  EXPECT_EQ(layouts.revisions[0].second, 0);
  const auto [newRevision, changed] = GetLayout(client_, item, 0, -1);
  EXPECT_EQ(newRevision, layouts.revisions[0].first);
  ASSERT_EQ(changed.children.size(), 5u);
  EXPECT_EQ(changed.children[2].props, "label='警报'");
  // The group form, as Xfce's panel asks it: nothing changed, one bad id.
  GVariantBuilder ids;
  g_variant_builder_init(&ids, G_VARIANT_TYPE("ai"));
  g_variant_builder_add(&ids, "i", 0);
  g_variant_builder_add(&ids, "i", 9999);
  if (GVariant *r = MenuCall(client_, item, "AboutToShowGroup", g_variant_new("(ai)", &ids))) {
    EXPECT_EQ(Printed(r), "([], [9999])");
    g_variant_unref(r);
  }
  testsupport::SpinFor(200ms);
  EXPECT_EQ(layouts.revisions.size(), 1u);
  owner_.onRightButton = nullptr;
}

// An owner that takes its icon away while its menu is read (the item and its
// menu go inside the read): the panel's call fails, and nothing else happens.
TEST_F(ShellNotifyTest, IconRemovedWhileItsMenuIsReadEndsTheCallWithAnError) {
  owner_.onRightButton = [&] { Notify(NIM_DELETE, 0, nullptr, L""); };
  TestWatcher watcher(bus_->address());
  ASSERT_TRUE(Add());
  const std::string item = WaitForItem(watcher);
  ASSERT_FALSE(item.empty());
  std::string error;
  GetLayout(client_, item, 0, -1, &error);
  EXPECT_NE(error, "") << "GetLayout succeeded on a menu that went away";
  EXPECT_TRUE(Spin([&] { return watcher.items().empty(); })) << "the watcher still lists the item after 20 s";
  EXPECT_TRUE(HeadlessTrayIcons().empty());
  owner_.onRightButton = nullptr;
}

// A panel that leaves the menu to the item (ContextMenu) gets the owner's
// popup on the screen, opened with a trigger event: no toolkit warning.
TEST_F(ShellNotifyTest, ContextMenuOpensTheOwnersPopupWithoutWarnings) {
  bool closed = false;
  UINT chosen = 1;
  owner_.onRightButton = [&] {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 100, L"退出");
    chosen = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, 0, 0, &owner_);
    closed = true;
  };
  TestWatcher watcher(bus_->address());
  ASSERT_TRUE(Add());
  const std::string item = WaitForItem(watcher);
  ASSERT_FALSE(item.empty());

  // The toolkit writes its warnings to standard error.
  testing::internal::CaptureStderr();
  // Closes the popup once it is on the screen.
  bool shown = false;
  const guint poll = g_timeout_add(
      20,
      [](gpointer p) -> gboolean {
        GList *windows = gtk_window_list_toplevels();
        for (GList *w = windows; w; w = w->next) {
          GtkWidget *child = gtk_bin_get_child(GTK_BIN(w->data));
          if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && child && GTK_IS_MENU(child)) {
            *static_cast<bool *>(p) = true;
            gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
          }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      &shown);
  GVariant *reply =
      Call(client_, item.c_str(), "/StatusNotifierItem", kItemInterface, "ContextMenu", g_variant_new("(ii)", 5, 5));
  if (reply) g_variant_unref(reply);
  EXPECT_TRUE(Spin([&] { return closed; })) << "the owner's popup did not open and close within 20 s";
  g_source_remove(poll);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown) << "the popup was never on the screen";
  EXPECT_EQ(chosen, 0u);
  EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
  EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
  owner_.onRightButton = nullptr;
}

// No watcher: the icon stands in the XEmbed tray host. A watcher that comes
// later takes it; when the watcher goes, the icon goes back to the tray host,
// and a new watcher gets it again.
TEST_F(ShellNotifyTest, IconFollowsTheWatcherAndFallsBackToXEmbed) {
  TrayHost host;
  ASSERT_TRUE(host.started()) << "trayer did not start";
  ASSERT_TRUE(Add());
  ASSERT_TRUE(Spin([&] { return Embedded(owner_); })) << "the icon is not in the XEmbed tray host after 20 s";
  EXPECT_TRUE(AfxTrayItemName(owner_, kId).empty());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto watcher = std::make_unique<TestWatcher>(bus_->address());
    const std::string item = WaitForItem(*watcher);
    ASSERT_FALSE(item.empty());
    EXPECT_TRUE(Spin([&] { return AfxTrayStatusIcon(owner_, kId) == nullptr; }))
        << "the XEmbed icon stayed beside the item for 20 s";
    EXPECT_EQ(StringProperty(client_, item, "Title"), "Tickora");

    watcher.reset();
    EXPECT_TRUE(Spin([&] { return Embedded(owner_); })) << "the icon did not come back to the tray host in 20 s";
    EXPECT_TRUE(AfxTrayItemName(owner_, kId).empty());
    EXPECT_TRUE(Spin([&] { return !HasOwner(client_, item); }, 10s)) << "the item's name stayed on the bus";
  }

  // Removed while on XEmbed: nothing stays in the tray host.
  ASSERT_TRUE(Notify(NIM_DELETE, 0, nullptr, L""));
  EXPECT_EQ(AfxTrayStatusIcon(owner_, kId), nullptr);
}

TEST_F(ShellNotifyTest, ItemTheWatcherRefusesFallsBackToXEmbed) {
  TrayHost host;
  ASSERT_TRUE(host.started()) << "trayer did not start";
  TestWatcher watcher(bus_->address(), TestWatcher::kRefusing);
  ASSERT_TRUE(Add());
  ASSERT_TRUE(Spin([&] { return watcher.registrations() > 0 && Embedded(owner_); }))
      << "a refused item's icon is not in the XEmbed tray host after 20 s";
  EXPECT_TRUE(AfxTrayItemName(owner_, kId).empty());
  EXPECT_TRUE(watcher.items().empty());
}

// A watcher that accepted the item and then does not list it (GNOME's
// extension loses items so at start-up) gets it again, and shows it.
TEST_F(ShellNotifyTest, ItemTheWatcherDropsIsRegisteredAgain) {
  TestWatcher watcher(bus_->address(), TestWatcher::kDroppingFirst);
  ASSERT_TRUE(Add());
  const std::string item = WaitForItem(watcher);
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(watcher.registrations(), 2);
  EXPECT_EQ(watcher.services(), (std::vector<std::string>{"/StatusNotifierItem", "/StatusNotifierItem"}));
  EXPECT_EQ(AfxTrayStatusIcon(owner_, kId), nullptr) << "an XEmbed icon beside the item";
  // Listed, it is left alone.
  testsupport::SpinFor(4s);
  EXPECT_EQ(watcher.registrations(), 2);
}

// However the watcher lists the item (bus name alone, "/" and its path as
// Plasma does, "@" and its path as GNOME's extension does), a listed item is
// registered once and left alone.
TEST_F(ShellNotifyTest, ItemListedInEachWatchersFormIsRegisteredOnce) {
  for (const char *separator : {"", "/", "@"}) {
    SCOPED_TRACE(std::string("listed with '") + separator + "'");
    TestWatcher watcher(bus_->address(), TestWatcher::kAccepting, separator);
    ASSERT_TRUE(Add());
    ASSERT_FALSE(WaitForItem(watcher).empty());
    testsupport::SpinFor(4s);  // past the item's check of the watcher's list
    EXPECT_EQ(watcher.registrations(), 1);
    ASSERT_TRUE(Notify(NIM_DELETE, 0, nullptr, L""));
    EXPECT_TRUE(Spin([&] { return watcher.items().empty(); })) << "the watcher still lists the item after 20 s";
  }
}

// The item goes with the program, whether it exits (as the tray menu's exit
// does, while the icon is still there) or is killed.
TEST_F(ShellNotifyTest, ItemGoesWhenTheProgramEnds) {
  TestWatcher watcher(bus_->address());
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    const char *argv[] = {TRAY_HOLDER, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TRAY_HOLDER, nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    std::string item;
    const bool registered = Spin([&] {
      for (const auto &name : watcher.items())
        if (ProcessOf(client_, name) == guint32(pid)) item = name;
      return !item.empty();
    });
    if (!registered) testsupport::EndChild(pid);
    ASSERT_TRUE(registered) << "the holding program registered no item within 20 s";

    kill(pid, signal);
    int status = 0;
    const bool ended = Spin([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) testsupport::EndChild(pid);
    ASSERT_TRUE(ended) << "the holding program did not end within 20 s";
    if (signal == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it did not exit cleanly: status " << status;
    }
    EXPECT_TRUE(Spin([&] { return watcher.items().empty(); })) << "the watcher still lists " << item << " after 20 s";
    EXPECT_FALSE(HasOwner(client_, item));
  }
}

}  // namespace
