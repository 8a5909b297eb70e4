// The default processing of the messages the layer knows: what a window does
// with a message its object leaves to the layer (CWnd::DefWindowProc).
#include "platform/window/window_internal.h"

namespace wl {

// A move drag starts where the cursor is: the message's point is not used, as
// callers commonly pass the press in client coordinates.
static void BeginMoveDragAtCursor(HWND h) {
  POINT pt{};
  ::GetCursorPos(&pt);
  CurrentBackend()->BeginMoveDrag(h, pt);
}

// Does nothing for a dead window or one without a sink.
static void ShowSystemMenu(HWND h, POINT screenPt) {
  if (IsLive(h) && h->sink) h->sink->ShowSystemMenu(h, screenPt);
}

LRESULT DefaultProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    // Points outside the window, or outside its region, hit nothing. The region is tested relative
    // to the window's top-left corner. A static without SS_NOTIFY is transparent, so the hit
    // passes to whatever lies beneath.
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      RECT r = ScreenRect(h);
      if (!PtInRect(&r, pt)) return HTNOWHERE;
      if (h->region && !PtInRegion(h->region, pt.x - r.left, pt.y - r.top)) return HTNOWHERE;
      if (h->isControl && h->ctrlKind == DLGITEM_STATIC && !(h->style & SS_NOTIFY)) return HTTRANSPARENT;
      return HTCLIENT;
    }
    case WM_SETCURSOR:
      // The parent gets the first say. Otherwise a stock cursor is set over the client area only,
      // and FALSE lets the caller continue.
      if (h->parent && Send(h->parent, WM_SETCURSOR, w, l)) return TRUE;
      if ((short)LOWORD(l) == HTCLIENT) ::SetCursor(StockCursor(32512));
      return FALSE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    // Every control-color request gets black text. Edits get the window color and everything else
    // gets the button face, with the background and the returned brush kept matching.
    case WM_CTLCOLORSTATIC: {
      CDC *dc = CDC::FromHandle((HDC)w);
      if (dc) {
        dc->SetTextColor(0);
        dc->SetBkColor(GetSysColor(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
      }
      return (LRESULT)GetSysColorBrush(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE);
    }
    case WM_CLOSE:
      // Closing a dialog becomes a Cancel click, sent from the last child with ID IDCANCEL, or
      // from null if there is none. Any other window is destroyed.
      if (h->isDialog) {
        HWND cancel = nullptr;
        for (HWND c : h->children)
          if (c->ctrlId == IDCANCEL) cancel = c;
        Send(h, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
      } else {
        ::DestroyWindow(h);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching.
      switch (w & 0xFFF0) {
        case SC_CLOSE:
          Send(h, WM_CLOSE, 0, 0);
          break;
        case SC_MOVE:
          BeginMoveDragAtCursor(h);
          break;
        case SC_KEYMENU: {
          RECT r = ScreenRect(h);
          ShowSystemMenu(h, POINT{r.left, r.top});
          break;
        }
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window, and Alt+Space opens its system menu at the window's
      // top-left corner.
      if (w == VK_F4) Send(TopLevelOf(h), WM_SYSCOMMAND, SC_CLOSE, 0);
      if (w == VK_SPACE) Send(TopLevelOf(h), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (w == HTCAPTION) BeginMoveDragAtCursor(TopLevelOf(h));
      return 0;
    case WM_RBUTTONUP: {
      RECT r = ScreenRect(h);
      // The client point is shifted to screen coordinates and packed as two 16-bit values.
      Send(h, WM_CONTEXTMENU, (WPARAM)h, MAKELONG((short)(GET_X_LPARAM(l) + r.left), (short)(GET_Y_LPARAM(l) + r.top)));
      return 0;
    }
    case 0x00A5:  // WM_NCRBUTTONUP
      Send(h, WM_CONTEXTMENU, (WPARAM)h, l);
      return 0;
    case WM_CONTEXTMENU:
      // Context menus bubble up to the top-level window. There, the system menu appears only if
      // the window's hit test reports HTCAPTION for the point.
      if (h->parent) return Send(h->parent, WM_CONTEXTMENU, w, l);
      if (Send(h, WM_NCHITTEST, 0, l) == HTCAPTION) ShowSystemMenu(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_SETTEXT: {
      const wchar_t *s = reinterpret_cast<const wchar_t *>(l);
      std::wstring text = s ? s : L"";
      // Setting the same text returns early, so there is no backend update and no EN_CHANGE.
      if (text == h->text) return TRUE;
      h->text = text;
      CurrentBackend()->TextChanged(h);
      if (h->isControl && h->ctrlKind == DLGITEM_EDIT) NotifyParent(h, EN_CHANGE);
      return TRUE;
    }
    case WM_INITDIALOG:
      return TRUE;
    case WM_ERASEBKGND:
      return TRUE;
    default:
      return 0;
  }
}

}  // namespace wl
