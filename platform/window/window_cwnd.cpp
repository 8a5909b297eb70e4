// The framework's command target, command-update routing and window classes
// over the window records.
#include <algorithm>

#include "platform/window/msgbox.h"
#include "platform/window/window_internal.h"

using namespace wl;

namespace {
uint64_t g_timerOrder = 0;  // start order of timers, to break ties between equal due times
}  // namespace

// ------------------------------------------------------------ CCmdTarget

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Walks the map chain from the most derived class toward the base, and the first match wins. Each
// entry list ends at the entry whose pfn is null. WM_COMMAND entries match on the notification
// code and an inclusive ID range. Other entries match an inclusive message range, where nLastID 0
// means the single message nMessage.
const AFX_MSGMAP_ENTRY *CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP *map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e->pfn; ++e) {
      if (message == WM_COMMAND) {
        if (e->nMessage == WM_COMMAND && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
      } else if (e->nMessage != WM_COMMAND) {
        UINT last = e->nLastID ? e->nLastID : e->nMessage;
        if (message >= e->nMessage && message <= last) return e;
      }
    }
  }
  return nullptr;
}

// Update-UI requests carry the CCmdUI in pExtra and hand it to the handler as lParam. The
// continue-routing flag is cleared first, so a handler that sets it back to TRUE makes this return
// FALSE and lets the caller keep routing.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *) {
  const AFX_MSGMAP_ENTRY *e = FindMessageEntry(WM_COMMAND, (UINT)nCode, nID);
  if (!e) return FALSE;
  if ((UINT)nCode == CN_UPDATE_COMMAND_UI) {
    CCmdUI *ui = static_cast<CCmdUI *>(pExtra);
    if (ui) ui->m_bContinueRouting = FALSE;
    e->pfn(this, WM_COMMAND, 0, reinterpret_cast<LPARAM>(pExtra));
    return ui ? !ui->m_bContinueRouting : TRUE;
  }
  // Ordinary commands get the ID in the low word and the notification code in the high word, as in
  // a real WM_COMMAND.
  e->pfn(this, WM_COMMAND, MAKELONG(nID, nCode), 0);
  return TRUE;
}

// ------------------------------------------------------------ command update

void CCmdUI::Enable(BOOL bOn) {
  // Menu items are addressed by position, not by command ID. Setting m_bEnableChanged tells
  // DoUpdate that a handler has decided the state.
  if (m_pMenu)
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
  else if (m_pOther)
    m_pOther->EnableWindow(bOn);
  m_bEnableChanged = TRUE;
}

// Only menu items can show a check; for any other target this does nothing.
void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetText(LPCTSTR text) {
  if (!m_pMenu) {
    if (m_pOther) m_pOther->SetWindowText(text);
    return;
  }
  // The current checked, grayed and disabled bits are carried into ModifyMenu, so changing the
  // caption does not reset the item's state.
  UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
  m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)), m_nID,
                      text);
}

// An ID of 0 or a null target counts as handled, and nothing is changed. Otherwise the item is
// disabled only when the caller asks for it, no handler ran, and no handler called Enable.
BOOL CCmdUI::DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler) {
  if (m_nID == 0 || !pTarget) return TRUE;
  m_bEnableChanged = FALSE;
  BOOL handled = pTarget->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, this, nullptr);
  if (bDisableIfNoHndler && !m_bEnableChanged && !handled) Enable(FALSE);
  return handled;
}

// ------------------------------------------------------------ CWnd

struct WindowAccess {
  // A stale handle yields null, so every CWnd member that goes through RecordOf does nothing on a
  // destroyed window.
  static HWND Rec(const CWnd *w) { return IsLive(w->m_hWnd) ? w->m_hWnd : nullptr; }
};
HWND wl::RecordOf(const CWnd *w) { return w ? WindowAccess::Rec(w) : nullptr; }

// These objects only carry the special insert-after handle values for SetWindowPos. The destructor
// recognises them and never treats them as windows.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;
CWnd::CWnd(HWND marker) : m_hWnd(marker) {}

// Destroys the window only while this object is still the one attached to it. The back-pointer is
// cleared afterwards in case destruction left it set, so the record never points at a dead object.
CWnd::~CWnd() {
  HWND h = m_hWnd;
  if (h == HWND_TOP || h == HWND_BOTTOM || h == HWND_TOPMOST || h == HWND_NOTOPMOST) return;
  if (IsLive(h) && h->wnd == this) {
    ::DestroyWindow(h);
    if (h->wnd == this) h->wnd = nullptr;
  }
}

// Never creates an object: this returns null for windows that have no object attached.
CWnd *CWnd::FromHandlePermanent(HWND h) { return IsLive(h) ? h->wnd : nullptr; }

// For a window with no object, creates a plain CWnd owned by the record. That object stays
// attached until the record is released.
CWnd *CWnd::FromHandle(HWND h) {
  if (!IsLive(h)) return nullptr;
  if (!h->wnd) {
    h->ownedObject = std::make_unique<CWnd>();
    h->ownedObject->m_hWnd = h;
    h->wnd = h->ownedObject.get();
  }
  return h->wnd;
}

namespace {

// How the handle layer reaches the objects of the framework's windows.
class FrameworkWindows : public WindowSink {
 public:
  LRESULT Dispatch(HWND h, UINT msg, WPARAM w, LPARAM l) override {
    CWnd *wnd = CWnd::FromHandle(h);
    return wnd ? wnd->WindowProc(msg, w, l) : 0;
  }

  // Gives each attached object from the target up through its parents a chance to consume the
  // message. If a handler destroys the target, this reports the message as consumed so it is not
  // dispatched to a dead window.
  bool PreTranslate(MSG &m) override {
    const HWND target = m.hwnd;
    for (HWND t = target; t; t = t->parent) {
      CWnd *o = CWnd::FromHandlePermanent(t);
      if (o && o->PreTranslateMessage(&m)) return true;
      if (!IsLive(target)) return true;
    }
    return false;
  }

  // The menu always belongs to the top-level window and is built on demand through GetSystemMenu.
  // Windows without WS_SYSMENU get no menu. The high word 1 in WM_INITMENUPOPUP marks it as the
  // system menu, and the chosen ID is posted back as WM_SYSCOMMAND with the point.
  void ShowSystemMenu(HWND h, POINT pt) override {
    h = TopLevelOf(h);
    if (!IsLive(h) || !h->sysMenu) {
      CWnd *w = CWnd::FromHandle(h);
      if (!w || !w->GetSystemMenu(FALSE)) return;
    }
    Send(h, WM_INITMENUPOPUP, (WPARAM)h->sysMenu, MAKELONG(0, 1));
    UINT id = CurrentBackend()->TrackPopup(h->sysMenu, pt.x, pt.y, h);
    if (id) PostRecord(h, WM_SYSCOMMAND, id, MAKELONG((short)pt.x, (short)pt.y));
  }

  // The object is detached and its handle cleared before PostNcDestroy, so that hook sees a
  // windowless object. Objects that FromHandle created and the record owns skip the hook and are
  // freed by the reset.
  void Released(HWND h) override {
    if (h->sysMenu) ::DestroyMenu(h->sysMenu);
    h->sysMenu = nullptr;
    CWnd *w = h->wnd;
    h->wnd = nullptr;
    if (w) {
      w->m_hWnd = nullptr;
      if (w != h->ownedObject.get()) w->PostNcDestroy();
    }
    h->ownedObject.reset();
  }
};

}  // namespace

// Never destroyed: objects destroyed at exit may still destroy their windows.
WindowSink *wl::FrameworkSink() {
  static FrameworkWindows *sink = new FrameworkWindows;
  return sink;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // Commands bypass the message-map lookup and go through OnCommand and command routing; a handled
  // command returns 1.
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY *e = FindMessageEntry(message, 0, 0);
  if (!e) return FALSE;
  *pResult = e->pfn(this, message, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  // Any message without a map entry falls through to the layer's default processing.
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND h = RecordOf(this);
  return h ? DefaultProc(h, message, wParam, lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr); }

void CWnd::DoDataExchange(CDataExchange *) {}
void CWnd::PostNcDestroy() {}

// DoDataExchange runs, but the result is always TRUE.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

// Repeats the message currently being sent with its original parameters. When no message is being
// sent, it returns 0.
LRESULT CWnd::Default() {
  const SentMessage *m = CurrentMessage();
  return m ? DefWindowProc(m->msg, m->w, m->l) : 0;
}

BOOL CWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return Send(m_hWnd, message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

// A move keeps the size and a resize keeps the top-left corner. Negative sizes are clamped to 0.
// For z-order, only the topmost and not-topmost markers change any state.
BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  HWND h = RecordOf(this);
  if (!h) return FALSE;
  RECT r = h->rect;
  bool moved = false, sized = false;
  if (!(nFlags & SWP_NOMOVE)) {
    // Example: a rect of (10,10,110,60) moved to (0,0) with SWP_NOSIZE becomes (0,0,100,50).
    OffsetRect(&r, x - r.left, y - r.top);
    moved = true;
  }
  if (!(nFlags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
    sized = true;
  }
  if (moved || sized) {
    h->rect = r;
    CurrentBackend()->RectChanged(h);
    // A resize repaints the whole top-level window with erase; a pure move only tells the backend.
    if (sized) InvalidateRect(nullptr, TRUE);
  }
  if (!(nFlags & SWP_NOZORDER) && pWndInsertAfter) {
    HWND after = pWndInsertAfter->m_hWnd;
    if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      h->topmost = after == HWND_TOPMOST;
      h->exStyle = h->topmost ? (h->exStyle | WS_EX_TOPMOST) : (h->exStyle & ~WS_EX_TOPMOST);
      CurrentBackend()->TopMostChanged(h);
    }
  }
  // SW_SHOWNA shows the window without activating it.
  if (nFlags & SWP_SHOWWINDOW) ::ShowWindow(h, SW_SHOWNA);
  if (nFlags & SWP_HIDEWINDOW) ::ShowWindow(h, SW_HIDE);
  return TRUE;
}

// MoveWindow always passes SWP_NOZORDER, so it never touches the z-order.
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  SetWindowPos(nullptr, x, y, nWidth, nHeight, SWP_NOZORDER | (bRepaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT r, BOOL bRepaint) {
  MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

// Client and window origins coincide here: conversion is a shift by the window's screen top-left.
// On a dead window the point is left unchanged.
void CWnd::ClientToScreen(LPPOINT p) const {
  if (HWND h = RecordOf(this)) {
    RECT r = ScreenRect(h);
    p->x += r.left, p->y += r.top;
  }
}

void CWnd::ClientToScreen(LPRECT rc) const {
  if (HWND h = RecordOf(this)) {
    RECT r = ScreenRect(h);
    OffsetRect(rc, r.left, r.top);
  }
}

void CWnd::ScreenToClient(LPPOINT p) const {
  if (HWND h = RecordOf(this)) {
    RECT r = ScreenRect(h);
    p->x -= r.left, p->y -= r.top;
  }
}

void CWnd::ScreenToClient(LPRECT rc) const {
  if (HWND h = RecordOf(this)) {
    RECT r = ScreenRect(h);
    OffsetRect(rc, -r.left, -r.top);
  }
}

BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd *CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
BOOL CWnd::FlashWindow(BOOL bInvert) { return ::FlashWindow(m_hWnd, bInvert); }

// Returns whether the window was disabled before the call, and keeps WS_DISABLED in step with the
// enabled flag.
BOOL CWnd::EnableWindow(BOOL bEnable) {
  HWND h = RecordOf(this);
  if (!h) return FALSE;
  BOOL wasDisabled = !h->enabled;
  h->enabled = bEnable != FALSE;
  h->style = h->enabled ? (h->style & ~WS_DISABLED) : (h->style | WS_DISABLED);
  CurrentBackend()->EnabledChanged(h);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  HWND h = RecordOf(this);
  return h && h->enabled;
}

// Visibility is kept in its own flag rather than in the style, and is folded back in as WS_VISIBLE
// here.
DWORD CWnd::GetStyle() const {
  HWND h = RecordOf(this);
  return h ? (h->style | (h->visible ? WS_VISIBLE : 0)) : 0;
}

DWORD CWnd::GetExStyle() const {
  HWND h = RecordOf(this);
  return h ? h->exStyle : 0;
}

// WS_VISIBLE is never stored: adding it shows the window, and removing it has no effect. The
// return value compares the stored style only, so adding just WS_VISIBLE returns FALSE even when
// it showed the window.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
  HWND h = RecordOf(this);
  if (!h) return FALSE;
  DWORD before = h->style;
  h->style = (h->style & ~dwRemove) | dwAdd;
  if (h->style & WS_VISIBLE) {
    h->style &= ~WS_VISIBLE;
    if (!h->visible) ::ShowWindow(h, SW_SHOWNA);
  }
  if (h->style == before) return FALSE;
  CurrentBackend()->StylesChanged(h);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT) {
  HWND h = RecordOf(this);
  if (!h) return FALSE;
  DWORD before = h->exStyle;
  h->exStyle = (h->exStyle & ~dwRemove) | dwAdd;
  if (h->exStyle == before) return FALSE;
  CurrentBackend()->StylesChanged(h);
  return TRUE;
}

// Going through WM_SETTEXT lets the object intercept the change. The default processing stores the
// text and notifies the backend.
void CWnd::SetWindowText(LPCTSTR s) {
  if (HWND h = RecordOf(this)) Send(h, WM_SETTEXT, 0, (LPARAM)s);
}

// Copies at most nMaxCount-1 characters and always terminates. For example, "Hello" with nMaxCount
// 3 gives "He" and returns 2.
int CWnd::GetWindowText(LPTSTR buf, int nMaxCount) const {
  HWND h = RecordOf(this);
  if (!buf || nMaxCount <= 0) return 0;
  if (!h) {
    buf[0] = 0;
    return 0;
  }
  int n = std::min<int>((int)h->text.size(), nMaxCount - 1);
  std::copy_n(h->text.begin(), n, buf);
  buf[n] = 0;
  return n;
}

void CWnd::GetWindowText(CString &rString) const {
  HWND h = RecordOf(this);
  rString = h ? h->text.c_str() : L"";
}

int CWnd::GetWindowTextLength() const {
  HWND h = RecordOf(this);
  return h ? (int)h->text.size() : 0;
}

// Searches only direct children and returns the first live one with the ID, creating an object for
// it if needed.
CWnd *CWnd::GetDlgItem(int nID) const {
  HWND h = RecordOf(this);
  if (!h) return nullptr;
  for (HWND c : h->children)
    if (c->ctrlId == nID && IsLive(c)) return FromHandle(c);
  return nullptr;
}

int CWnd::GetDlgCtrlID() const {
  HWND h = RecordOf(this);
  return h ? h->ctrlId : 0;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR s) {
  if (CWnd *c = GetDlgItem(nID)) c->SetWindowText(s);
}

int CWnd::GetDlgItemText(int nID, CString &rString) const {
  CWnd *c = GetDlgItem(nID);
  if (!c) {
    rString = L"";
    return 0;
  }
  c->GetWindowText(rString);
  return rString.GetLength();
}

// GetParent falls back to the owner, and GetOwner falls back to the parent.
CWnd *CWnd::GetParent() const {
  HWND h = RecordOf(this);
  if (!h) return nullptr;
  return FromHandle(h->parent ? h->parent : h->owner);
}

CWnd *CWnd::GetOwner() const {
  HWND h = RecordOf(this);
  if (!h) return nullptr;
  return FromHandle(h->owner ? h->owner : h->parent);
}

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

// The rectangle is ignored and the whole top-level window is marked invalid. The erase request
// accumulates until the next paint.
void CWnd::InvalidateRect(LPCRECT, BOOL bErase) {
  HWND h = RecordOf(this);
  if (!h) return;
  HWND top = TopLevelOf(h);  // controls are drawn with their window
  top->invalid = true;
  top->erase = top->erase || bErase;
  CurrentBackend()->Invalidated(top);
}

// Paints at once, but only when this record is both marked invalid and visible.
void CWnd::UpdateWindow() {
  HWND h = RecordOf(this);
  if (h && h->invalid && h->visible) PaintWindow(h);
}

// The window takes ownership of hRgn, and the previous region is deleted unless it is the same
// handle.
int CWnd::SetWindowRgn(HRGN hRgn, BOOL bRedraw) {
  HWND h = RecordOf(this);
  if (!h) return 0;
  if (h->region && h->region != hRgn) ::DeleteObject((HGDIOBJ)h->region);
  h->region = hRgn;
  CurrentBackend()->RegionChanged(h);
  if (bRedraw) Invalidate(TRUE);
  return 1;
}

// Copies into the caller's region, so the window keeps its own. Returns ERROR if the window has no
// region or hRgn is not a region.
int CWnd::GetWindowRgn(HRGN hRgn) const {
  HWND h = RecordOf(this);
  if (!h || !h->region || !RegionOf(hRgn)) return ERROR;
  return ::CombineRgn(hRgn, h->region, nullptr, RGN_COPY);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  HWND h = RecordOf(this);
  if (!h) return nullptr;
  HICON &slot = bBigIcon ? h->bigIcon : h->smallIcon;
  HICON old = slot;
  slot = hIcon;
  CurrentBackend()->IconChanged(h);
  return old;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  HWND h = RecordOf(this);
  return h ? (bBigIcon ? h->bigIcon : h->smallIcon) : nullptr;
}

// Restarting an ID replaces the old timer. The order stamp breaks ties between timers due at the
// same time. An ID of 0 is stored under 0 but reported as 1.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  HWND h = RecordOf(this);
  if (!h) return 0;
  KillTimer(nIDEvent);
  Timer &t = h->timers[nIDEvent];
  t.id = nIDEvent;
  t.period = std::max<UINT>(nElapse, 10);  // the original system's minimum period
  t.proc = lpfnTimer;
  t.order = ++g_timerOrder;
  CurrentBackend()->TimerStarted(h, t);
  return nIDEvent ? nIDEvent : 1;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  HWND h = RecordOf(this);
  if (!h) return FALSE;
  auto it = h->timers.find(nIDEvent);
  if (it == h->timers.end()) return FALSE;
  // The backend is told while the Timer entry still exists, because it is passed by reference and
  // erased right after.
  CurrentBackend()->TimerStopped(h, it->second);
  h->timers.erase(it);
  return TRUE;
}

// Only windows with WS_SYSMENU have one. A revert destroys the menu and returns null. Otherwise
// the menu is built on first use with a single close command, flagged as a system menu and kept in
// the record.
CMenu *CWnd::GetSystemMenu(BOOL bRevert) const {
  HWND h = RecordOf(this);
  if (!h || !(h->style & WS_SYSMENU)) return nullptr;
  if (bRevert) {
    if (h->sysMenu) ::DestroyMenu(h->sysMenu);
    h->sysMenu = nullptr;
    return nullptr;
  }
  if (!h->sysMenu) {
    CMenu m;
    m.CreatePopupMenu();
    m.AppendMenu(MF_STRING, SC_CLOSE, L"关闭(&C)\tAlt+F4");
    h->sysMenu = m.Detach();
    h->sysMenu->isSystemMenu = true;
  }
  return CMenu::FromHandle(h->sysMenu);
}

// Each of these handlers just runs the default processing for the message being handled.
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd *, UINT, UINT) { return (BOOL)Default(); }
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT) { return (HBRUSH)Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return (HCURSOR)Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnDestroy() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return (BOOL)Default(); }
void CWnd::OnInitMenuPopup(CMenu *, UINT, BOOL) { Default(); }
