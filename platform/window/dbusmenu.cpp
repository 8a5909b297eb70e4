/*
 * Exports a tray item's menu on D-Bus as the dbusmenu interface. The constructor registers the
 * object with a static vtable, whose two callbacks answer method calls and property reads. Read
 * pulls the menu from the owner, stores the items, renumbers them into a Node tree that the byId_
 * map indexes, and bumps the revision. The layout and property calls then build GVariant replies
 * from those nodes through ItemProperties. Click events on command items go back to the owner
 * through the stored choose callback. A shared alive flag lets Read notice that the reader
 * destroyed the export, so the handlers answer with an error instead of touching freed members.
 */
#include "platform/window/dbusmenu_internal.h"

#include <algorithm>
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/window/window_internal.h"

namespace wl {

namespace {

// The interface name that LayoutUpdated is emitted on; it must match the name declared in
// kMenuXml.
const char kInterface[] = "com.canonical.dbusmenu";

const char kMenuXml[] =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' name='parentId' direction='in'/>"
    "<arg type='i' name='recursionDepth' direction='in'/><arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='u' name='revision' direction='out'/><arg type='(ia{sv}av)' name='layout' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='a(ia{sv})' name='properties' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' name='id' direction='in'/><arg type='s' name='name' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='Event'><arg type='i' name='id' direction='in'/><arg type='s' name='eventId' direction='in'/>"
    "<arg type='v' name='data' direction='in'/><arg type='u' name='timestamp' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' name='events' direction='in'/>"
    "<arg type='ai' name='idErrors' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' name='id' direction='in'/>"
    "<arg type='b' name='needUpdate' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='ai' name='updatesNeeded' direction='out'/><arg type='ai' name='idErrors' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})' name='updatedProps'/>"
    "<arg type='a(ias)' name='removedProps'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u' name='revision'/><arg type='i' name='parent'/></signal>"
    "<signal name='ItemActivationRequested'><arg type='i' name='id'/><arg type='u' name='timestamp'/></signal>"
    "</interface></node>";

// Parses the introspection XML on the first call and keeps the node info for the rest of the
// process; the XML declares a single interface, so index 0 is the dbusmenu one.
GDBusInterfaceInfo *MenuInterface() {
  static GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
  return node->interfaces[0];
}

// The properties of an item that `names` asks for (all when it is empty).
class Properties {
 public:
  // `names` may be null; it is neither referenced nor released here, so it must outlive the
  // object.
  explicit Properties(GVariant *names) : names_(names) { g_variant_builder_init(&b_, G_VARIANT_TYPE("a{sv}")); }
  // `value` is a fresh floating variant: the builder consumes a wanted one, and an unwanted one is
  // sunk and released at once so it does not leak.
  void Put(const char *name, GVariant *value) {
    if (Wanted(name))
      g_variant_builder_add(&b_, "{sv}", name, value);
    else
      g_variant_unref(g_variant_ref_sink(value));
  }
  GVariant *End() { return g_variant_builder_end(&b_); }

 private:
  // A null or empty list wants everything; otherwise it is a linear scan, e.g. names ["label"]
  // keeps "label" and drops "enabled".
  bool Wanted(const char *name) const {
    if (!names_ || g_variant_n_children(names_) == 0) return true;
    for (gsize i = 0; i < g_variant_n_children(names_); ++i) {
      const gchar *n = nullptr;
      g_variant_get_child(names_, i, "&s", &n);
      if (std::strcmp(n, name) == 0) return true;
    }
    return false;
  }
  GVariant *names_;
  GVariantBuilder b_;
};

// A null item is the root and is shown only as a submenu holder; a separator carries only its
// type. "enabled" and the toggle pair are sent only when they differ from the defaults, so an
// enabled, unchecked command has just its label.
GVariant *ItemProperties(const DbusMenuItem *item, GVariant *names) {
  Properties p(names);
  if (!item) {
    p.Put("children-display", g_variant_new_string("submenu"));
    return p.End();
  }
  if (item->kind == DbusMenuItem::SEPARATOR) {
    p.Put("type", g_variant_new_string("separator"));
    return p.End();
  }
  // MnemonicLabel gives the header's form of the text, with the '&' mnemonic written as '_'.
  p.Put("label", g_variant_new_string(MnemonicLabel(item->text).c_str()));
  if (!item->enabled) p.Put("enabled", g_variant_new_boolean(FALSE));
  if (item->checked) {
    p.Put("toggle-type", g_variant_new_string("checkmark"));
    p.Put("toggle-state", g_variant_new_int32(1));
  }
  if (item->kind == DbusMenuItem::SUBMENU) p.Put("children-display", g_variant_new_string("submenu"));
  if (item->isDefault) p.Put("x-tickora-default", g_variant_new_boolean(TRUE));
  return p.End();
}

// The error reply for an id that Find does not know.
void ReturnUnknownId(GDBusMethodInvocation *invocation, gint32 id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection *bus, const char *path, Reader read)
    : bus_(bus), path_(path), read_(std::move(read)) {
  // Static, so the table outlives the registration. There is no set-property entry because every
  // property is read-only.
  static const GDBusInterfaceVTable vtable = {&OnMethodCall, &OnGetProperty, nullptr, {}};
  // `this` is the user data with no destroy notify, so the destructor must unregister. object_
  // stays 0 when registration fails, which Exported reports.
  object_ = g_dbus_connection_register_object(bus_, path_.c_str(), MenuInterface(), &vtable, this, nullptr, nullptr);
}

// Clearing the shared flag tells a Read still on the stack, whose reader destroyed this export,
// that the members are gone.
DbusMenu::~DbusMenu() {
  *alive_ = false;
  if (object_) g_dbus_connection_unregister_object(bus_, object_);
}

// Without `again`, only the first call reads. Returns true when served, and false only when the
// reader destroyed the export.
bool DbusMenu::Read(bool again, bool *changed) {
  if (changed) *changed = false;
  // A menu read while another read runs (the owner's handling runs a loop)
  // is the one read last.
  if (reading_ || (read_once_ && !again)) return true;
  // This local copy keeps the flag itself alive even if the reader deletes this object.
  const std::shared_ptr<bool> alive = alive_;
  reading_ = true;
  DbusMenuContent content = read_ ? read_() : DbusMenuContent{};
  // The export is gone, so no member may be touched, reading_ included.
  if (!*alive) return false;
  reading_ = false;
  // Replaced even when the items are unchanged, so a later click uses the callback from the latest
  // read.
  choose_ = std::move(content.choose);
  // An unchanged menu keeps its ids and revision, and *changed stays false, so panels need not
  // fetch again.
  if (read_once_ && content.items == items_) return true;
  // The first read announces nothing: the panel that asked gets the layout in its reply.
  const bool announce = read_once_;
  read_once_ = true;
  items_ = std::move(content.items);
  // New ids for every item of a new layout: a panel that kept the old items
  // builds the new ones afresh instead of patching them.
  byId_.clear();
  // Nodes point into items_, so numbering must follow the move into items_.
  Number(root_, items_);
  ++revision_;
  if (changed) *changed = true;
  if (announce)
    g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
  return true;
}

// Registers `node`, gives it fresh children and numbers them depth-first. For example, items [A, B
// with [C]] numbered from 1 give A=1, B=2, C=3, and the next layout continues from 4. The root
// keeps id 0.
void DbusMenu::Number(Node &node, const std::vector<DbusMenuItem> &items) {
  byId_[node.id] = &node;
  // The children are sized before recursing, so the addresses that byId_ stores for them do not
  // move.
  node.children.assign(items.size(), Node{});
  for (size_t i = 0; i < items.size(); ++i) {
    Node &child = node.children[i];
    // Wraps before overflow and restarts at 1, which keeps 0 for the root.
    if (nextId_ == G_MAXINT32) nextId_ = 1;  // ids of a layout long gone
    child.id = nextId_++;
    child.item = &items[i];
    Number(child, items[i].items);
  }
}

// Id 0 finds the root even before any read has registered it.
const DbusMenu::Node *DbusMenu::Find(gint32 id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? (id == 0 ? &root_ : nullptr) : it->second;
}

// A negative depth is unlimited, 0 gives the node alone, and n gives n levels; depth 1 on the root
// yields its direct children, each with an empty child array. Each child is boxed as a variant
// because the type is av.
GVariant *DbusMenu::Layout(const Node &node, int depth, GVariant *names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0)
    for (const Node &child : node.children)
      g_variant_builder_add(&children, "v", Layout(child, depth < 0 ? depth : depth - 1, names));
  return g_variant_new("(i@a{sv}@av)", node.id, ItemProperties(node.item, names), g_variant_builder_end(&children));
}

// A known id is always accepted, even when nothing is done: a non-click event, a separator or
// submenu, a disabled item, or no choose callback.
bool DbusMenu::Event(gint32 id, const char *event) {
  const Node *node = Find(id);
  if (!node) return false;
  const DbusMenuItem *item = node->item;
  if (std::strcmp(event, "clicked") == 0 && item && item->kind == DbusMenuItem::COMMAND && item->enabled && choose_)
    choose_(item->command);
  return true;
}

void DbusMenu::OnMethodCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                            GVariant *args, GDBusMethodInvocation *invocation, gpointer self) {
  auto *me = static_cast<DbusMenu *>(self);
  const std::string name = method;
  auto gone = [&] {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "the menu is gone");
  };

  // The id is checked against the current layout before the reread, so an id from an older layout
  // gets an error. The reply says whether the layout changed, since the panel must then fetch it
  // again.
  if (name == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(args, "(i)", &id);
    if (!me->Find(id)) return ReturnUnknownId(invocation, id);
    bool changed = false;
    if (!me->Read(true, &changed)) return gone();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
    return;
  }
  // The ids are sorted before the reread. After a change, every known id is reported as needing an
  // update; unknown ids are always returned as errors.
  if (name == "AboutToShowGroup") {
    GVariant *ids = g_variant_get_child_value(args, 0);
    std::vector<gint32> known, unknown;
    for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
      gint32 id = 0;
      g_variant_get_child(ids, i, "i", &id);
      (me->Find(id) ? known : unknown).push_back(id);
    }
    g_variant_unref(ids);
    bool changed = false;
    if (!me->Read(true, &changed)) return gone();
    GVariantBuilder updates, errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    if (changed)
      for (gint32 id : known) g_variant_builder_add(&updates, "i", id);
    for (gint32 id : unknown) g_variant_builder_add(&errors, "i", id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
    return;
  }

  // The other calls serve the menu as read; the first one reads it.
  if (!me->Read(false)) return gone();
  if (name == "GetLayout") {
    // A panel that omits nothing still overwrites these; the defaults only matter if unpacking
    // leaves them.
    gint32 parent = 0, depth = -1;
    GVariant *names = nullptr;
    // `@as` yields an owned reference, which is released after the reply.
    g_variant_get(args, "(ii@as)", &parent, &depth, &names);
    if (const Node *node = me->Find(parent))
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", me->revision_, me->Layout(*node, depth, names)));
    else
      ReturnUnknownId(invocation, parent);
    g_variant_unref(names);
  } else if (name == "GetGroupProperties") {
    GVariant *ids = nullptr, *names = nullptr;
    g_variant_get(args, "(@ai@as)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    // No ids: every item.
    std::vector<const Node *> nodes;
    if (g_variant_n_children(ids) == 0)
      for (const auto &[id, node] : me->byId_) nodes.push_back(node);
    for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
      gint32 id = 0;
      g_variant_get_child(ids, i, "i", &id);
      // Unknown ids are skipped here instead of failing the call.
      if (const Node *node = me->Find(id)) nodes.push_back(node);
    }
    for (const Node *node : nodes)
      g_variant_builder_add(&out, "(i@a{sv})", node->id, ItemProperties(node->item, names));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    g_variant_unref(ids);
    g_variant_unref(names);
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar *property = nullptr;
    g_variant_get(args, "(i&s)", &id, &property);
    const Node *node = me->Find(id);
    if (!node) return ReturnUnknownId(invocation, id);
    // Builds all properties and picks one. A property left out because it has its default value,
    // such as "enabled" on an enabled item, is answered with an error.
    GVariant *props = ItemProperties(node->item, nullptr);
    GVariant *value = g_variant_lookup_value(props, property, nullptr);
    // The builder's result is floating; sinking and then unreffing frees it. The looked-up value
    // holds its own reference, which is dropped below.
    g_variant_unref(g_variant_ref_sink(props));
    if (value)
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    else
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, property);
    if (value) g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar *event = nullptr;
    g_variant_get(args, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!me->Find(id)) return ReturnUnknownId(invocation, id);
    // The caller is answered before the owner's command runs, whatever that handling then does.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    me->Event(id, event);
  } else if (name == "EventGroup") {
    GVariant *events = g_variant_get_child_value(args, 0);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (gsize i = 0; i < g_variant_n_children(events); ++i) {
      gint32 id = 0;
      const gchar *event = nullptr;
      g_variant_get_child(events, i, "(i&svu)", &id, &event, nullptr, nullptr);
      // Events are handled in order; only unknown ids end up in the error list.
      if (!me->Event(id, event)) g_variant_builder_add(&errors, "i", id);
    }
    g_variant_unref(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method);
  }
}

GVariant *DbusMenu::OnGetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *property,
                                  GError **error, gpointer) {
  const std::string name = property;
  // Protocol version 3, as the header states; the other properties are fixed values and need no
  // object state.
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace wl
