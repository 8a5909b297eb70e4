// The menu of a tray item as the StatusNotifierItem panels open it: the
// com.canonical.dbusmenu interface (version 3) on the item's own bus
// connection, at the object path its Menu property names.
//
// The layer has no menu of its own for a tray icon: its owner opens one with
// TrackPopupMenu when the right button is released. So the export reads the
// menu from the owner (the reader runs the owner's right-button handling with
// the popup held back) when a panel first asks for the layout, and again
// whenever a panel is about to show it (AboutToShow). A menu that differs from
// the one read before gets new item ids and a new revision, announced with
// LayoutUpdated; the panels fetch the layout anew.
//
// Each item carries "label" (the text, its '&' mnemonic written as '_'),
// "type" "separator", "enabled" false for a grayed item, "toggle-type"
// "checkmark" with "toggle-state" 1 for a checked one, "children-display"
// "submenu" for a popup, and "x-tickora-default" true for the menu's default
// item (the protocol has no default item; panels ignore the property). A
// "clicked" event on an enabled item sends its command to the owner.
//
// Everything runs in the main loop of the thread that made the export; the
// reader is called from a method call's handler, and may destroy the export
// (the calls then end with an error).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/windef.h"

namespace wl {

struct DbusMenuItem {
  enum Kind { COMMAND, SEPARATOR, SUBMENU };
  Kind kind = COMMAND;
  UINT command = 0;   // COMMAND: what the owner receives when it is chosen
  std::wstring text;  // '&' marks the mnemonic, "&&" is a '&'
  bool enabled = true;
  bool checked = false;
  bool isDefault = false;
  std::vector<DbusMenuItem> items;  // SUBMENU
  bool operator==(const DbusMenuItem &) const = default;
};

// A menu as read from its owner.
struct DbusMenuContent {
  std::vector<DbusMenuItem> items;  // none: the owner opens no menu
  // Sends a chosen command to the owner, as the popup would have.
  std::function<void(UINT command)> choose;
};

class DbusMenu {
 public:
  using Reader = std::function<DbusMenuContent()>;

  // Exports the menu at `path` on `bus` (not owned; it must outlive the
  // export). Reads nothing yet.
  DbusMenu(GDBusConnection *bus, const char *path, Reader read);
  // Takes the object off the bus.
  ~DbusMenu();
  DbusMenu(const DbusMenu &) = delete;
  DbusMenu &operator=(const DbusMenu &) = delete;

  // The object is on the bus.
  bool Exported() const { return object_ != 0; }

 private:
  struct Node {
    gint32 id = 0;
    const DbusMenuItem *item = nullptr;  // nullptr: the root
    std::vector<Node> children;
  };

  static void OnMethodCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                           GVariant *args, GDBusMethodInvocation *invocation, gpointer self);
  static GVariant *OnGetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *name,
                                 GError **error, gpointer self);
  // Reads the menu from the owner (the first time, or again with `again`);
  // *changed tells whether the layout changed. False when the export was
  // destroyed meanwhile.
  bool Read(bool again, bool *changed = nullptr);
  void Number(Node &node, const std::vector<DbusMenuItem> &items);
  const Node *Find(gint32 id) const;
  GVariant *Layout(const Node &node, int depth, GVariant *names) const;
  // Takes the event; false for an unknown id.
  bool Event(gint32 id, const char *event);

  GDBusConnection *bus_;
  const std::string path_;
  Reader read_;
  guint object_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool read_once_ = false;
  bool reading_ = false;
  std::vector<DbusMenuItem> items_;
  std::function<void(UINT)> choose_;
  Node root_;
  std::map<gint32, const Node *> byId_;
  gint32 nextId_ = 1;
  guint32 revision_ = 0;
};

}  // namespace wl
