// The template controls (static texts, edits, buttons) and how their parent
// asks them to look.
#include <algorithm>

#include "platform/window/window_internal.h"

namespace wl {

bool IsDigitsOnly(const std::wstring &s) {
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Picks the control-color message that matches the control kind and sends it to the parent with a
// temporary device context tied to this control. It then reads back whatever text color,
// background mode and brush the parent chose. A control that is not live or has no parent gets a
// default-constructed look, without any message being sent.
ControlLook QueryControlLook(HWND c) {
  ControlLook look;
  if (!IsLive(c) || !c->parent) return look;
  UINT msg = c->ctrlKind == DLGITEM_EDIT     ? WM_CTLCOLOREDIT
             : c->ctrlKind == DLGITEM_BUTTON ? WM_CTLCOLORBTN
                                             : WM_CTLCOLORSTATIC;
  CDC dc;
  // The device context is created here and is only needed for the one send, so it is detached and
  // deleted before returning.
  dc.Attach(new HDC__);
  dc.m_hDC->wnd = c;
  HBRUSH brush = (HBRUSH)Send(c->parent, msg, (WPARAM)dc.m_hDC, (LPARAM)c);
  look.textColor = dc.GetTextColor();
  look.transparentText = dc.GetBkMode() == TRANSPARENT;
  look.nullBrush = IsNullBrush(brush);
  // A brush that cannot be resolved, or a null brush, leaves hasBrush false, so the caller falls
  // back to its own background.
  if (Brush *b = BrushOf(brush); b && !b->null) {
    look.hasBrush = true;
    look.brushColor = b->color;
  }
  delete dc.Detach();
  return look;
}

}  // namespace wl

using namespace wl;

// Returns the previous icon, or null if this object has no live window record.
HICON CStatic::SetIcon(HICON hIcon) {
  HWND h = RecordOf(this);
  if (!h) return nullptr;
  HICON old = h->ctrlIcon;
  h->ctrlIcon = hIcon;
  CurrentBackend()->IconChanged(h);
  return old;
}

HICON CStatic::GetIcon() const {
  HWND h = RecordOf(this);
  return h ? h->ctrlIcon : nullptr;
}

void CEdit::SetSel(int, int, BOOL) {}
void CEdit::LimitText(int) {}

// SetSel does nothing here, so there is no selection to replace: the text is appended to the end.
// For example, "ab" plus "c" gives "ab.c" without the dot, that is "abc". A null argument appends
// nothing but still re-sets the text.
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  CString s;
  GetWindowText(s);
  s += lpszNewText ? lpszNewText : L"";
  SetWindowText(s);
}

// Only an enabled control notifies its parent with BN_CLICKED, matching what a real press would
// do.
void CButton::Click() {
  HWND h = RecordOf(this);
  if (h && h->enabled) NotifyParent(h, BN_CLICKED);
}
