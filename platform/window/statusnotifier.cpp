/*
 * Shows one tray icon as a StatusNotifierItem on a D-Bus connection of its own, and reports where
 * the session's watcher is. The item's constructor opens the connection; OnConnected then exports
 * the item object and its menu and claims a bus name, whose acquisition leads to Register, which
 * calls the watcher. An accepted registration is checked against the watcher's list a little later
 * and repeated if the item is missing. Any failure goes through Fail, which reports once through
 * handlers_.failed, and every asynchronous call shares cancel_ so that the destructor can stop
 * them. FollowStatusNotifierWatcher keeps one Follower per process that tells its callback the bus
 * address whenever the watcher's name appears, and an empty string when it vanishes or cannot be
 * reached.
 */
#include "platform/window/statusnotifier_internal.h"

#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/window/window_internal.h"
#include "platform/window/window_types.h"

namespace wl {

namespace {

// Also passed as the interface name of the watcher's methods and properties.
const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
// Each item has a connection of its own, so fixed object paths never collide between items.
const char kItemPath[] = "/StatusNotifierItem";
const char kItemInterface[] = "org.kde.StatusNotifierItem";
const char kMenuPath[] = "/MenuBar";
// The icon that panels show when the item has no image of its own.
const char kGenericIcon[] = "application-x-executable";

// Parsed once by ItemInterface; properties and methods are served by OnGetProperty and
// OnMethodCall, and the signals are sent by Emit.
const char kItemXml[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='ProvideXdgActivationToken'><arg name='token' type='s' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

// Parsed on the first call and kept for the life of the process; the XML declares a single
// interface.
GDBusInterfaceInfo *ItemInterface() {
  static GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// The pid and an atomic counter make each name unique to the process and the item, from any
// thread: the second item of process 4242 becomes "org.kde.StatusNotifierItem-4242-2".
std::string NextBusName() {
  static std::atomic<unsigned> n{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

// The image as the protocol carries it: rows of ARGB32 pixels, each in
// network byte order (A, R, G, B); a pixbuf without alpha is opaque.
GVariant *PixmapVariant(GdkPixbuf *pixbuf) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // Only 8-bit RGB pixbufs are converted; a null pixbuf or any other format gives an empty list,
  // meaning no pixmap.
  if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    // Rows may carry padding, so rows are stepped by the rowstride, not by width times channels.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guint8 *pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<guint8> argb(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const guint8 *in = pixels + size_t(y) * stride + size_t(x) * channels;
        guint8 *out = &argb[(size_t(y) * w + x) * 4];
        // For example, an opaque three-channel pixel (10, 20, 30) becomes the bytes 255, 10, 20,
        // 30.
        out[0] = alpha ? in[3] : 0xff;
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
      }
    }
    // The fixed array copies the bytes, so the local buffer may go away once this returns.
    g_variant_builder_add(&list, "(ii@ay)", w, h,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&list);
}

// Used for the overlay, attention and tooltip images, which never carry a picture.
GVariant *EmptyPixmap() { return PixmapVariant(nullptr); }

}  // namespace

// The item holds its own reference to the pixbuf. The connection opens asynchronously, and
// OnConnected receives this object, which is why cancel_ must stop that call if the item dies
// first.
StatusNotifierItem::StatusNotifierItem(const std::string &address, const std::string &id, const TrayLook &look,
                                       Handlers handlers)
    : busName_(NextBusName()),
      id_(id),
      look_{look.tip, look.pixbuf ? GDK_PIXBUF(g_object_ref(look.pixbuf)) : nullptr},
      handlers_(std::move(handlers)),
      cancel_(g_cancellable_new()) {
  g_dbus_connection_new_for_address(address.c_str(),
                                    GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, cancel_, &OnConnected, this);
}

// Cancelling first makes pending callbacks finish with G_IO_ERROR_CANCELLED, and those callbacks
// then leave this object alone. The pending check timer is removed and the name released before
// the connection closes.
StatusNotifierItem::~StatusNotifierItem() {
  // Callbacks of calls still under way see the cancellation and leave the
  // item alone.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  if (listedCheck_) g_source_remove(listedCheck_);
  if (name_) g_bus_unown_name(name_);
  if (bus_) {
    menu_.reset();
    if (object_) g_dbus_connection_unregister_object(bus_, object_);
    // Closing takes every name of the connection off the bus at once.
    g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
    g_object_unref(bus_);
  }
  if (look_.pixbuf) g_object_unref(look_.pixbuf);
}

// Pixbufs are compared by pointer, so new pixels in the same pixbuf send no NewIcon. A changed tip
// sends both NewTitle and NewToolTip, because both properties read look_.tip.
void StatusNotifierItem::SetLook(const TrayLook &look) {
  const bool newIcon = look.pixbuf != look_.pixbuf, newTip = look.tip != look_.tip;
  if (newIcon) {
    if (look.pixbuf) g_object_ref(look.pixbuf);
    if (look_.pixbuf) g_object_unref(look_.pixbuf);
    look_.pixbuf = look.pixbuf;
    Emit("NewIcon");
  }
  if (newTip) {
    look_.tip = look.tip;
    Emit("NewTitle");
    Emit("NewToolTip");
  }
}

// Before the object is exported, signals are dropped; panels read the current properties when they
// first see the item.
void StatusNotifierItem::Emit(const char *signal) {
  if (bus_ && object_)
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

// Reports at most once and calls the handler synchronously, from inside a GDBus callback of this
// item, so the handler must not destroy the item there.
void StatusNotifierItem::Fail() {
  if (failed_) return;
  failed_ = true;
  registered_ = false;
  if (handlers_.failed) handlers_.failed();
}

void StatusNotifierItem::OnConnected(GObject *, GAsyncResult *result, gpointer self) {
  GError *error = nullptr;
  GDBusConnection *bus = g_dbus_connection_new_for_address_finish(result, &error);
  if (!bus) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // A cancelled connect means the item is already destroyed, so self must not be touched.
    if (!cancelled) static_cast<StatusNotifierItem *>(self)->Fail();
    return;
  }
  // Not cancelled, so the item is still there: a call cancelled by the
  // destructor ends with G_IO_ERROR_CANCELLED even when it had succeeded.
  auto *me = static_cast<StatusNotifierItem *>(self);
  me->bus_ = bus;
  // No set_property handler: every property is read-only.
  static const GDBusInterfaceVTable vtable = {&OnMethodCall, &OnGetProperty, nullptr, {}};
  me->object_ = g_dbus_connection_register_object(bus, kItemPath, ItemInterface(), &vtable, me, nullptr, nullptr);
  if (!me->object_) return me->Fail();
  // The menu is read through handlers_.menu each time a panel asks for it.
  me->menu_ = std::make_unique<DbusMenu>(bus, kMenuPath, me->handlers_.menu);
  if (!me->menu_->Exported()) return me->Fail();
  // DO_NOT_QUEUE: a name that is already taken calls OnNameLost, and so Fail, instead of waiting
  // in line for it.
  me->name_ = g_bus_own_name_on_connection(bus, me->busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                           &OnNameAcquired, &OnNameLost, me, nullptr);
}

void StatusNotifierItem::OnNameAcquired(GDBusConnection *, const gchar *, gpointer self) {
  static_cast<StatusNotifierItem *>(self)->Register();
}

// The item registers by its object path, which the watcher pairs with the
// connection's unique name: every watcher takes that form, and none has to
// look the item's bus name up, which GNOME's extension does with a race that
// loses items at start-up.
void StatusNotifierItem::Register() {
  // Counts every registration attempt; OnRegistered stops scheduling checks after
  // kMaxRegistrations, which ends the retries.
  ++registrations_;
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", kItemPath), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, cancel_,
                         &OnRegistered, this);
}

// Empty until the connection exists.
std::string StatusNotifierItem::UniqueName() const {
  return bus_ ? g_dbus_connection_get_unique_name(bus_) : std::string();
}

// GLib also calls this when the name could not be acquired at all.
void StatusNotifierItem::OnNameLost(GDBusConnection *, const gchar *, gpointer self) {
  static_cast<StatusNotifierItem *>(self)->Fail();
}

void StatusNotifierItem::OnRegistered(GObject *bus, GAsyncResult *result, gpointer self) {
  GError *error = nullptr;
  GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<StatusNotifierItem *>(self)->Fail();
    return;
  }
  g_variant_unref(reply);
  auto *me = static_cast<StatusNotifierItem *>(self);
  // Fail sets this back to false.
  me->registered_ = true;
  // A watcher that accepted the item but does not list it soon after has
  // dropped it: it is registered again, a few times.
  if (me->registrations_ < kMaxRegistrations)
    me->listedCheck_ = g_timeout_add(kListedCheckMs, &StatusNotifierItem::OnListedCheck, me);
}

gboolean StatusNotifierItem::OnListedCheck(gpointer self) {
  auto *me = static_cast<StatusNotifierItem *>(self);
  // Cleared first, so that the destructor does not remove a source that has already ended.
  me->listedCheck_ = 0;
  g_dbus_connection_call(me->bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, me->cancel_, &OnListed, me);
  return G_SOURCE_REMOVE;
}

void StatusNotifierItem::OnListed(GObject *bus, GAsyncResult *result, gpointer self) {
  GError *error = nullptr;
  GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Errors here never fail the item, unlike in OnRegistered.
  if (!reply) {
    // Cancelled: the item is gone. Any other error: the watcher cannot say,
    // and the registration it accepted stands.
    g_error_free(error);
    return;
  }
  auto *me = static_cast<StatusNotifierItem *>(self);
  GVariant *list = nullptr;
  g_variant_get(reply, "(v)", &list);
  bool listed = false;
  if (g_variant_is_of_type(list, G_VARIANT_TYPE("as"))) {
    // Watchers list "<bus name>", "<bus name>/<path>" (Plasma) or
    // "<bus name>@<path>" (GNOME's extension).
    const std::string unique = me->UniqueName();
    GVariantIter it;
    const gchar *entry;
    g_variant_iter_init(&it, list);
    // A name matches only as a whole prefix: for the unique name ":1.42", the entries
    // ":1.42/StatusNotifierItem" and ":1.42@/StatusNotifierItem" match, but ":1.420" does not,
    // because the character after the prefix is '0'.
    while (!listed && g_variant_iter_next(&it, "&s", &entry)) {
      const std::string e = entry;
      for (const std::string &name : {unique, me->busName_})
        listed = listed ||
                 (e.rfind(name, 0) == 0 && (e.size() == name.size() || e[name.size()] == '/' || e[name.size()] == '@'));
    }
  } else {
    listed = true;  // not a list of names: nothing to judge by
  }
  g_variant_unref(list);
  g_variant_unref(reply);
  // Register adds one to registrations_, so these retries are limited.
  if (!listed) me->Register();
}

void StatusNotifierItem::OnMethodCall(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                      const gchar *method, GVariant *args, GDBusMethodInvocation *invocation,
                                      gpointer self) {
  auto *me = static_cast<StatusNotifierItem *>(self);
  const std::string name = method;
  // The panel's token for the activation that follows (Activate, a menu
  // item): the window it brings up presents itself with it.
  if (name == "ProvideXdgActivationToken") {
    const gchar *token = nullptr;
    g_variant_get(args, "(&s)", &token);
    // Passed on to the window layer before the panel gets its answer.
    AfxGtkSetActivationToken(token);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  UINT mouseMessage = 0;
  if (name == "Activate")
    mouseMessage = WM_LBUTTONDBLCLK;
  else if (name == "ContextMenu")
    mouseMessage = WM_RBUTTONUP;
  // SecondaryActivate and Scroll have no counterpart: answered, nothing done.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The answer goes first: the owner's menu runs a modal loop, and the panel
  // must not wait for it. The event itself runs from an idle, apart from the
  // item, which the owner may remove.
  if (!mouseMessage || !me->handlers_.event) return;
  struct Pending {
    std::function<void(UINT)> event;
    UINT mouseMessage;
  };
  // Pending holds its own copy of the handler, so the idle can run even after the item is
  // destroyed; the destroy notify frees it whether the idle ran or not.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto *pending = static_cast<Pending *>(p);
        pending->event(pending->mouseMessage);
        return G_SOURCE_REMOVE;
      },
      new Pending{me->handlers_.event, mouseMessage}, [](gpointer p) { delete static_cast<Pending *>(p); });
}

GVariant *StatusNotifierItem::OnGetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                            const gchar *property, GError **error, gpointer self) {
  auto *me = static_cast<StatusNotifierItem *>(self);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(me->id_.c_str());
  if (name == "Title") return g_variant_new_string(me->look_.tip.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // An empty name makes panels use IconPixmap instead.
  if (name == "IconName") return g_variant_new_string(me->look_.pixbuf ? "" : kGenericIcon);
  if (name == "IconPixmap") return PixmapVariant(me->look_.pixbuf);
  if (name == "OverlayIconName" || name == "AttentionIconName") return g_variant_new_string("");
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return EmptyPixmap();
  // The tuple is icon name, icon pixmap, title and description; only the title is filled in.
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", me->look_.pixbuf ? "" : kGenericIcon, EmptyPixmap(), me->look_.tip.c_str(),
                         "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

// ---------------------------------------------------------------- the watcher

namespace {

// Lives for the life of the process. answered records whether the bus has replied yet, and timeout
// is the 2 s fallback that is still pending.
struct Follower {
  std::function<void(const std::string &)> changed;
  std::string address;
  GDBusConnection *bus = nullptr;
  guint timeout = 0;
  bool answered = false;

  // Cancels the fallback, so the callback is not also told empty for the same start.
  void Tell(const std::string &watcherAt) {
    answered = true;
    if (timeout) g_source_remove(timeout);
    timeout = 0;
    changed(watcherAt);
  }
};

void OnWatcherAppeared(GDBusConnection *, const gchar *, const gchar *, gpointer p) {
  auto *f = static_cast<Follower *>(p);
  // Items connect to that address themselves; an empty string means there is no watcher.
  f->Tell(f->address);
}

void OnWatcherVanished(GDBusConnection *, const gchar *, gpointer p) { static_cast<Follower *>(p)->Tell({}); }

void OnFollowerConnected(GObject *, GAsyncResult *result, gpointer p) {
  auto *f = static_cast<Follower *>(p);
  GError *error = nullptr;
  f->bus = g_dbus_connection_new_for_address_finish(result, &error);
  if (!f->bus) {
    g_error_free(error);
    // An unreachable bus is reported the same way as a missing watcher.
    f->Tell({});
    return;
  }
  // A bus that goes away takes the watcher with it: the name vanishes, and
  // the process goes on (GIO would end it when the session bus closes).
  g_dbus_connection_set_exit_on_close(f->bus, FALSE);
  // The watch is never removed; it lives as long as the follower.
  g_bus_watch_name_on_connection(f->bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &OnWatcherAppeared,
                                 &OnWatcherVanished, f, nullptr);
}

}  // namespace

void FollowStatusNotifierWatcher(std::function<void(const std::string &address)> changed) {
  static Follower *follower = nullptr;
  // Only the first call takes effect; the callbacks of later calls are dropped.
  if (follower) return;
  follower = new Follower{std::move(changed), {}, nullptr, 0, false};  // lives as long as the process
  gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) {
    // Reported from an idle rather than right here: Shell_NotifyIconW calls this while holding
    // g_mutex, and OnWatcherChanged takes that same lock.
    g_idle_add(
        [](gpointer p) -> gboolean {
          static_cast<Follower *>(p)->Tell({});
          return G_SOURCE_REMOVE;
        },
        follower);
    return;
  }
  follower->address = address;
  g_free(address);
  follower->timeout = g_timeout_add(
      2000,
      [](gpointer p) -> gboolean {
        auto *f = static_cast<Follower *>(p);
        f->timeout = 0;
        // Reports empty without setting answered, so a watcher that appears later is still
        // reported by Tell.
        if (!f->answered) f->changed({});
        return G_SOURCE_REMOVE;
      },
      follower);
  g_dbus_connection_new_for_address(follower->address.c_str(),
                                    GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, nullptr, &OnFollowerConnected, follower);
}

}  // namespace wl
