// Dialogs built from templates, their controls, modal runs, the application
// object.
#include <algorithm>

#include "platform/system/module.h"
#include "platform/window/window_internal.h"

using namespace wl;

namespace {

// Builds dialog windows and their controls from templates looked up by id, runs them modally
// through the current backend, and keeps the one application object that the Afx functions read.
// CreateFromTemplate makes a record for the dialog and one for each template item, sends
// WM_INITDIALOG, then centres and shows the dialog. DoModal wraps that in a backend loop, which
// ends once EndDialog sets m_bEndLoop and wakes the backend. g_modalLoops holds a pointer to each
// running loop so that ModalDepth can count nested runs; each loop lives on DoModal's stack and is
// removed before DoModal returns. TransientParent picks the shown window a modal stands above, and
// ReturnFocus gives activation back to it.
std::vector<ModalLoop *> g_modalLoops;

// Any kind other than edit or button, icons included, gets a CStatic object.
CWnd *MakeControlObject(DLGITEM_CLASS kind) {
  switch (kind) {
    case DLGITEM_EDIT:
      return new CEdit;
    case DLGITEM_BUTTON:
      return new CButton;
    default:
      return new CStatic;
  }
}

// Centres the window over another, kept inside the work area.
void CenterOver(HWND h, HWND over) {
  const RECT o = ScreenRect(over), wa = CurrentBackend()->WorkArea();
  const int width = h->rect.right - h->rect.left, height = h->rect.bottom - h->rect.top;
  int x = o.left + (o.right - o.left - width) / 2, y = o.top + (o.bottom - o.top - height) / 2;
  // Clamping to the right and bottom edges comes first, so a dialog larger than the work area ends
  // up pinned to the left or top edge. Example: over spans 100..500 and the dialog is 200 wide,
  // giving x = 100 + (400 - 200) / 2 = 200.
  x = std::max<int>(wa.left, std::min<int>(x, wa.right - width));
  y = std::max<int>(wa.top, std::min<int>(y, wa.bottom - height));
  h->wnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Stores the result and raises the end flag that DoModal's loop and CreateFromTemplate check;
// EndDialog goes through it.
struct DialogAccess {
  static void End(CDialog *d, int result) {
    d->m_nModalResult = result;
    d->m_bEndLoop = true;
  }
};

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}
CDialog::~CDialog() = default;

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnTemplateCreated() {}

void CDialog::OnOK() {
  // A failed UpdateData(TRUE) leaves the dialog open and gives no result.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG *pMsg) {
  // Dialog keys: Enter is the OK command, Esc the Cancel command.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) && m_hWnd) {
    int id = pMsg->wParam == VK_RETURN ? IDOK : IDCANCEL;
    CWnd *button = GetDlgItem(id);
    // A disabled OK or Cancel button swallows the key without a command; a missing button still
    // sends WM_COMMAND, with a null control handle.
    if (button && !button->IsWindowEnabled()) return TRUE;
    SendMessage(WM_COMMAND, MAKELONG(id, BN_CLICKED), (LPARAM)(button ? button->m_hWnd : nullptr));
    return TRUE;
  }
  return FALSE;
}

// Before the window exists, 9 points is used, the same default that CreateFromTemplate applies.
void CDialog::MapDialogRect(LPRECT r) const { MapDialogUnits(IsLive(m_hWnd) ? m_hWnd->fontPointSize : 9, r); }

BOOL CDialog::CreateFromTemplate(CWnd *pOwner, bool modal) {
  const DLGTEMPLATE_DESC *t = FindDialogTemplate(m_nIDTemplate);
  if (!t) return FALSE;
  // Creating again first destroys the previous live window, so the object holds only one record.
  if (IsLive(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_bModal = modal;
  HWND h = NewWindowRecord(FrameworkSink());
  h->wnd = this;
  m_hWnd = h;
  h->isDialog = true;
  // WS_VISIBLE is stripped so the dialog stays hidden while its controls are built and
  // WM_INITDIALOG runs; the template's flag is applied afterwards.
  h->style = t->style & ~WS_VISIBLE;
  h->exStyle = t->exStyle;
  h->topmost = (t->exStyle & WS_EX_TOPMOST) != 0;
  h->text = t->caption ? t->caption : L"";
  h->fontPointSize = t->fontPointSize > 0 ? t->fontPointSize : 9;
  h->owner = pOwner ? TopLevelOf(pOwner->m_hWnd) : nullptr;
  if (!IsLive(h->owner)) h->owner = nullptr;
  // Only a modal dialog gets a window to stand above; it is nullptr when nothing suitable is
  // shown.
  if (modal) h->transientFor = TransientParent(h->owner, h);
  RECT r{0, 0, t->cx, t->cy};
  MapDialogUnits(h->fontPointSize, &r);
  if (t->style & DS_CENTER) {
    RECT wa = CurrentBackend()->WorkArea();
    // Example: a work area spanning 0..1920 and a dialog 400 wide puts the left edge at (1920 -
    // 400) / 2 = 760.
    OffsetRect(&r, wa.left + (wa.right - wa.left - r.right) / 2, wa.top + (wa.bottom - wa.top - r.bottom) / 2);
  }
  h->rect = r;
  CurrentBackend()->Created(h);
  for (const DLGITEM_DESC &item : t->items) {
    HWND c = NewWindowRecord(FrameworkSink());
    c->parent = h;
    c->isControl = true;
    c->ctrlKind = item.kind;
    c->ctrlId = item.id;
    c->style = (item.style | WS_CHILD) & ~WS_VISIBLE;
    c->enabled = !(item.style & WS_DISABLED);
    c->text = item.text ? item.text : L"";
    c->fontPointSize = h->fontPointSize;
    // The control's own flag is set while its style lacks WS_VISIBLE, so whether it can be seen
    // follows the dialog, because IsWindowVisible walks up the parents.
    c->visible = true;  // template controls show with their dialog
    RECT cr{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogUnits(h->fontPointSize, &cr);
    c->rect = cr;
    if (item.kind == DLGITEM_ICON && item.iconId)
      c->ctrlIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(item.iconId) : nullptr;
    // The record owns the control object, and the object points back at the record.
    c->ownedObject.reset(MakeControlObject(item.kind));
    c->ownedObject->m_hWnd = c;
    c->wnd = c->ownedObject.get();
    h->children.push_back(c);
    CurrentBackend()->Created(c);
  }
  OnTemplateCreated();
  // This snapshot shows whether OnInitDialog moved or resized the dialog; only an untouched one is
  // centred.
  const RECT placed = h->rect;
  Send(h, WM_INITDIALOG, 0, 0);
  // As the original framework does, a modal dialog that OnInitDialog left
  // where its template put it is centred over the window it stands above.
  if (IsLive(h) && IsLive(h->transientFor) && EqualRect(&placed, &h->rect)) CenterOver(h, h->transientFor);
  // A modal dialog that EndDialog closed during OnInitDialog is never shown; the result is false
  // if init destroyed the window.
  if (IsLive(h) && (t->style & WS_VISIBLE) && !(modal && m_bEndLoop)) ::ShowWindow(h, SW_SHOW);
  return IsLive(h);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
  m_nIDTemplate = nIDTemplate;
  m_pParentWnd = pParentWnd;
  return CreateFromTemplate(pParentWnd, false);
}

INT_PTR CDialog::DoModal() {
  m_bEndLoop = false;
  m_nModalResult = -1;
  // A missing template returns -1 before any window is made.
  if (!FindDialogTemplate(m_nIDTemplate)) return -1;
  if (!CreateFromTemplate(m_pParentWnd, true)) {
    m_bModal = false;
    // If creation failed after EndDialog ran during init, the result that EndDialog set is
    // returned.
    return m_bEndLoop ? m_nModalResult : -1;
  }
  HWND h = m_hWnd;
  if (!m_bEndLoop) {
    ModalLoop loop;
    loop.hwnd = h;
    loop.dialog = this;
    loop.ended = &m_bEndLoop;
    // A dialog still hidden here, for example one whose template lacked WS_VISIBLE, is shown by
    // ModalIdle at the loop's first idle moment.
    loop.showOnIdle = !h->visible;
    g_modalLoops.push_back(&loop);
    CurrentBackend()->RunModalLoop(loop);
    // The entry is removed by value before the stack-held loop goes out of scope, so ModalDepth
    // never counts a loop that has ended.
    g_modalLoops.erase(std::remove(g_modalLoops.begin(), g_modalLoops.end(), &loop), g_modalLoops.end());
  }
  // This is read before destruction, because focus returns to that window once the dialog is gone.
  const HWND above = h->transientFor;
  if (IsLive(h)) ::DestroyWindow(h);
  m_bModal = false;
  ReturnFocus(above);
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  // A modeless dialog is only hidden; its window and result are left alone.
  if (!m_bModal) {
    ShowWindow(SW_HIDE);
    return;
  }
  DialogAccess::End(this, nResult);
  if (IsLive(m_hWnd)) ShowWindow(SW_HIDE);
  // Wakes the backend so that its modal loop checks *loop.ended again.
  CurrentBackend()->Wake();
}

namespace wl {

int ModalDepth() { return (int)g_modalLoops.size(); }

void ModalIdle(ModalLoop &loop) {
  if (!loop.showOnIdle) return;
  // Clearing the flag first makes this act only once per loop.
  loop.showOnIdle = false;
  if (IsLive(loop.hwnd) && !loop.hwnd->visible) ::ShowWindow(loop.hwnd, SW_SHOWNORMAL);
}

}  // namespace wl

// ------------------------------------------------------------ application

namespace {
CWinApp *g_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName) { g_app = this; }

CWinApp::~CWinApp() {
  // Only the registered application clears the pointer, so destroying some other instance leaves
  // it in place.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
int CWinApp::Run() { return CurrentBackend()->RunMessageLoop(); }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  std::wstring path = FindIconResourcePath(nIDResource);
  return path.empty() ? nullptr : IconFromFile(path);
}

HICON CWinApp::LoadIcon(LPCTSTR name) const {
  // Only integer resource ids are served; named icons give nullptr.
  if (IS_INTRESOURCE(name)) return LoadIcon((UINT)(ULONG_PTR)name);
  return nullptr;
}

HICON CWinApp::LoadStandardIcon(LPCTSTR name) const { return ::LoadIconW(nullptr, name); }
HCURSOR CWinApp::LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorW(nullptr, name); }
void CWinApp::SetRegistryKey(LPCTSTR key) { m_pszRegistryKey = key; }
void CWinApp::OnHelp() {}

CWinAppEx::CWinAppEx(BOOL) {}

CWinApp *AfxGetApp() { return g_app; }

LPCTSTR AfxGetAppName() {
  // The static string keeps the returned pointer valid after the call; the next call that falls
  // through rewrites it.
  static std::wstring name;
  if (g_app && g_app->m_pszAppName) return g_app->m_pszAppName;
  // Fallback order: the application's own name, then the title string resource, then the
  // executable's file name.
  if (!FindStringResource(AFX_IDS_APP_TITLE, name)) {
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    std::wstring path(buf, n);
    size_t slash = path.rfind(L'/');
    name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    // Example: "/opt/x/tool.bin" gives "tool"; dot > 0 keeps a name like ".cfg" whole.
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  }
  return name.c_str();
}

CWnd *AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
void AfxEnableControlContainer() {}
// Does nothing; succeeds for any non-null argument.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *p) { return p != nullptr; }
void PostQuitMessage(int nExitCode) { CurrentBackend()->QuitMessageLoop(nExitCode); }

namespace wl {

HWND TransientParent(HWND owner, HWND self) {
  auto shown = [self](HWND h) { return IsLive(h) && h != self && !h->isControl && h->visible ? h : nullptr; };
  // A window, else one it owns that is shown (as the original takes a hidden
  // owner's popup): a top-most one first, the latest made among equals.
  auto standIn = [&](HWND top) -> HWND {
    if (!IsLive(top)) return nullptr;
    if (HWND h = shown(top)) return h;
    HWND found = nullptr;
    for (HWND h : LiveTopLevelWindows())
      if (h->owner == top && shown(h) && (!found || h->topmost || !found->topmost)) found = h;
    return found;
  };
  if (HWND h = standIn(IsLive(owner) ? TopLevelOf(owner) : nullptr)) return h;
  CWnd *main = AfxGetMainWnd();
  if (HWND h = standIn(main ? RecordOf(main) : nullptr)) return h;
  // The foreground window is asked for only when a real backend is chosen, and it is taken only if
  // it is shown and is not self.
  return AfxGetBackend() != BACKEND_NONE ? shown(TopLevelOf(CurrentBackend()->Foreground())) : nullptr;
}

void ReturnFocus(HWND above) {
  // A window that was hidden or destroyed meanwhile is skipped, and the window manager picks the
  // focus.
  if (IsLive(above) && above->visible) CurrentBackend()->SetForeground(above);
}

}  // namespace wl
