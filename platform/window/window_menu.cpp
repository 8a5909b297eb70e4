// Menus and popups.
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/window/window_internal.h"

using namespace wl;

namespace {

// Menus are heap HMENU__ records registered in g_menus, and IsMenu accepts only handles in that
// set, so a destroyed handle is refused. A CMenu holds a handle: one it attached itself destroys
// the menu when it goes, while a temporary wrapper from FromHandle is owned by the record. Items
// are found either by position or by the first matching command id, searching submenus depth
// first. TrackPopupMenu sends WM_INITMENUPOPUP, then either hands the menu to the popup capture or
// asks the backend, and posts the chosen command.
std::set<HMENU> g_menus;
PopupCapture g_popupCapture;

HMENU NewMenu(bool popup) {
  HMENU m = new HMENU__;
  m->popup = popup;
  g_menus.insert(m);
  return m;
}

HMENU BuildMenu(const std::vector<MENUITEM_DESC> &items, bool popup) {
  HMENU m = NewMenu(popup);
  for (const MENUITEM_DESC &d : items) {
    HMENU__::Item item;
    // Resource items: a popup builds its submenu recursively, an item without text becomes a
    // separator, and anything else is a command.
    if (d.popup) {
      item.flags = MF_POPUP | d.flags;
      item.sub = BuildMenu(d.items, true);
      item.text = d.text ? d.text : L"";
    } else if (!d.text) {
      item.flags = MF_SEPARATOR;
    } else {
      item.flags = d.flags;
      item.id = d.id;
      item.text = d.text;
    }
    m->items.push_back(std::move(item));
  }
  return m;
}

// Position of the item: by position, or the first item with the command id
// (searching popups too). Gives the menu that holds it.
bool Locate(HMENU m, UINT pos, UINT flags, HMENU &holder, size_t &index) {
  if (!IsMenu(m)) return false;
  // Positions index only this menu's own items; submenus are searched by command id alone, and the
  // first match in item order wins.
  if (flags & MF_BYPOSITION) {
    if (pos >= m->items.size()) return false;
    holder = m, index = pos;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const auto &it = m->items[i];
    // Popup and separator items never match an id themselves, but popups are descended into.
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == pos) {
      holder = m, index = i;
      return true;
    }
    if ((it.flags & MF_POPUP) && Locate(it.sub, pos, flags, holder, index)) return true;
  }
  return false;
}

HMENU__::Item MakeItem(UINT nFlags, UINT_PTR id, LPCTSTR text) {
  HMENU__::Item item;
  // Only these five state flags are kept. For a popup the id argument is the submenu handle, and a
  // separator gets neither an id nor text.
  item.flags = nFlags & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED);
  if (nFlags & MF_POPUP)
    item.sub = (HMENU)id;
  else if (!(nFlags & MF_SEPARATOR))
    item.id = id;
  if (text && !(nFlags & MF_SEPARATOR)) item.text = text;
  return item;
}

}  // namespace

PopupCapture wl::SetPopupCapture(PopupCapture capture) {
  // Hands back the capture that was set before, so a caller can restore it.
  std::swap(capture, g_popupCapture);
  return capture;
}

BOOL IsMenu(HMENU m) { return m && g_menus.count(m) != 0; }

BOOL DestroyMenu(HMENU m) {
  if (!IsMenu(m)) return FALSE;
  for (auto &it : m->items)
    if (it.flags & MF_POPUP) DestroyMenu(it.sub);
  g_menus.erase(m);
  // The wrapper's handle is cleared so the wrapper never reaches the freed record.
  if (m->wrapper) m->wrapper->m_hMenu = nullptr;
  delete m;
  return TRUE;
}

struct MenuAccess {
  static CMenu *Wrapper(HMENU m) {
    if (!m->wrapper) {
      m->wrapper = std::make_unique<CMenu>();
      m->wrapper->m_hMenu = m;
      // Marked temporary so that ~CMenu leaves the menu alive; the record owns this wrapper.
      m->wrapper->m_bTemporary = true;
    }
    return m->wrapper.get();
  }
};

CMenu::~CMenu() {
  if (!m_bTemporary && m_hMenu) DestroyMenu();
}

CMenu *CMenu::FromHandle(HMENU h) { return IsMenu(h) ? MenuAccess::Wrapper(h) : nullptr; }

BOOL CMenu::Attach(HMENU h) {
  // Fails when the object already holds a menu or the handle is not a live menu.
  if (m_hMenu || !IsMenu(h)) return FALSE;
  m_hMenu = h;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(NewMenu(false)); }
BOOL CMenu::CreatePopupMenu() { return Attach(NewMenu(true)); }

BOOL CMenu::LoadMenu(UINT id) {
  const std::vector<MENUITEM_DESC> *items = FindMenuResource(id);
  if (!items || m_hMenu) return FALSE;
  return Attach(BuildMenu(*items, false));
}

// Named menu resources are refused; only integer ids load.
BOOL CMenu::LoadMenu(LPCTSTR name) { return IS_INTRESOURCE(name) && LoadMenu((UINT)(ULONG_PTR)name); }

BOOL CMenu::DestroyMenu() {
  HMENU h = Detach();
  return ::DestroyMenu(h);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR id, LPCTSTR text) {
  if (!IsMenu(m_hMenu)) return FALSE;
  m_hMenu->items.push_back(MakeItem(nFlags, id, text));
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR id, LPCTSTR text) {
  if (!IsMenu(m_hMenu)) return FALSE;
  HMENU holder = m_hMenu;
  size_t index = m_hMenu->items.size();
  // A position that Locate rejects keeps index at the item count, so the item is appended; a
  // command id that is not found fails. Example: with 3 items, position 7 inserts at index 3.
  if (!Locate(m_hMenu, nPosition, nFlags, holder, index) && !(nFlags & MF_BYPOSITION)) return FALSE;
  holder->items.insert(holder->items.begin() + (std::ptrdiff_t)std::min(index, holder->items.size()),
                       MakeItem(nFlags, id, text));
  return TRUE;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
  HMENU holder;
  size_t index;
  // Only takes the item out; a submenu it held stays a live menu, unlike DeleteMenu.
  if (!Locate(m_hMenu, nPosition, nFlags, holder, index)) return FALSE;
  holder->items.erase(holder->items.begin() + (std::ptrdiff_t)index);
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
  HMENU holder;
  size_t index;
  if (!Locate(m_hMenu, nPosition, nFlags, holder, index)) return FALSE;
  if (holder->items[index].flags & MF_POPUP) ::DestroyMenu(holder->items[index].sub);
  holder->items.erase(holder->items.begin() + (std::ptrdiff_t)index);
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR id, LPCTSTR text) {
  HMENU holder;
  size_t index;
  if (!Locate(m_hMenu, nPosition, nFlags, holder, index)) return FALSE;
  holder->items[index] = MakeItem(nFlags, id, text);
  return TRUE;
}

UINT CMenu::CheckMenuItem(UINT nID, UINT nCheck) {
  HMENU holder;
  size_t index;
  // nCheck serves both as the lookup mode (MF_BYPOSITION) and as the new state; the result is the
  // previous MF_CHECKED bit, or -1.
  if (!Locate(m_hMenu, nID, nCheck, holder, index)) return (UINT)-1;
  UINT &flags = holder->items[index].flags;
  UINT previous = flags & MF_CHECKED;
  flags = (flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
  return previous;
}

UINT CMenu::EnableMenuItem(UINT nID, UINT nEnable) {
  HMENU holder;
  size_t index;
  if (!Locate(m_hMenu, nID, nEnable, holder, index)) return (UINT)-1;
  UINT &flags = holder->items[index].flags;
  UINT previous = flags & (MF_GRAYED | MF_DISABLED);
  flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
  HMENU holder;
  size_t index;
  if (!Locate(m_hMenu, nID, nFlags, holder, index)) return (UINT)-1;
  const auto &it = holder->items[index];
  UINT state = it.flags & ~MF_POPUP;
  // For a popup, the submenu's item count goes in bits 8 and up: 3 items give MF_POPUP | 0x300.
  if (it.flags & MF_POPUP) state |= MF_POPUP | ((UINT)it.sub->items.size() << 8);
  return state;
}

int CMenu::GetMenuItemCount() const { return IsMenu(m_hMenu) ? (int)m_hMenu->items.size() : -1; }

UINT CMenu::GetMenuItemID(int nPos) const {
  if (!IsMenu(m_hMenu) || nPos < 0 || (size_t)nPos >= m_hMenu->items.size()) return (UINT)-1;
  const auto &it = m_hMenu->items[(size_t)nPos];
  // A popup gives -1 and a separator gives 0.
  if (it.flags & MF_POPUP) return (UINT)-1;
  if (it.flags & MF_SEPARATOR) return 0;
  return (UINT)it.id;
}

int CMenu::GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const {
  HMENU holder;
  size_t index;
  if (!Locate(m_hMenu, nIDItem, nFlags, holder, index)) {
    rString = L"";
    return 0;
  }
  rString = holder->items[index].text.c_str();
  return rString.GetLength();
}

CMenu *CMenu::GetSubMenu(int nPos) const {
  if (!IsMenu(m_hMenu) || nPos < 0 || (size_t)nPos >= m_hMenu->items.size()) return nullptr;
  const auto &it = m_hMenu->items[(size_t)nPos];
  return (it.flags & MF_POPUP) ? FromHandle(it.sub) : nullptr;
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) {
  if (!IsMenu(m_hMenu)) return FALSE;
  if (uItem == (UINT)-1) {
    m_hMenu->defaultItem = -1;
    return TRUE;
  }
  HMENU holder;
  size_t index;
  // The default must be an item of this menu itself; a match found inside a submenu is refused.
  if (!Locate(m_hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND, holder, index) || holder != m_hMenu) return FALSE;
  m_hMenu->defaultItem = (int)index;
  return TRUE;
}

UINT CMenu::GetDefaultItem(UINT, BOOL fByPos) const {
  if (!IsMenu(m_hMenu) || m_hMenu->defaultItem < 0) return (UINT)-1;
  if (fByPos) return (UINT)m_hMenu->defaultItem;
  // By command, the stored position is turned back into that item's id.
  return (UINT)m_hMenu->items[(size_t)m_hMenu->defaultItem].id;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT) {
  HWND owner = pWnd ? pWnd->m_hWnd : nullptr;
  if (!IsMenu(m_hMenu) || !IsLive(owner)) return FALSE;
  HMENU menu = m_hMenu;
  // The high word of lParam is 1 for a system menu; the handler may destroy the menu, which is
  // checked next.
  if (!(nFlags & TPM_NONOTIFY)) Send(owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELONG(0, menu->isSystemMenu ? 1 : 0));
  if (!IsMenu(menu)) return FALSE;
  if (g_popupCapture) {
    g_popupCapture(menu, owner);
    // With a capture set, nothing is shown and the call counts as dismissed.
    return FALSE;
  }
  UINT id = CurrentBackend()->TrackPopup(menu, x, y, owner);
  if (nFlags & TPM_RETURNCMD) return (BOOL)id;
  // The command is posted rather than sent, so it runs after this call returns; system menus get
  // WM_SYSCOMMAND.
  if (id && IsLive(owner)) ::PostMessageW(owner, menu->isSystemMenu ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
  return id != 0;
}

std::string wl::MnemonicLabel(const std::wstring &text) {
  // Example: "&Save\tCtrl+S" becomes "_Save", and "a_b && c" becomes "a__b & c"; a lone trailing
  // '&' becomes '_'.
  const std::wstring t = text.substr(0, text.find(L'\t'));
  std::wstring out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == L'&' && i + 1 < t.size() && t[i + 1] == L'&') {
      out += L'&';
      ++i;
    } else if (t[i] == L'&') {
      out += L'_';
    } else if (t[i] == L'_') {
      out += L"__";
    } else {
      out += t[i];
    }
  }
  return ToUtf8(out);
}
