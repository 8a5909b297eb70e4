// Message delivery: sending, input from a backend, the posted queue, repaints
// and timers. A window's messages reach it through its record's sink.
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/window/window_internal.h"

namespace wl {
namespace {

// Delivers messages to window records through each record's sink. Send dispatches at once and
// records the messages in progress on each thread, and DeliverInput first offers input to the
// sink's PreTranslate. The mouse and key entry points turn backend events into hit tests, cursor
// messages and client or non-client input. Posted messages and functions share one mutex-guarded
// queue: posting wakes the backend, and DeliverOnePosted handles one entry per call. Repaints go
// to one invalid, visible, non-control window per call, and timers call their procedure or send
// WM_TIMER.
struct Posted {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM w = 0;
  LPARAM l = 0;
  std::function<void()> fn;
};
// Held only while the queue is touched, never while an entry runs, so a handler may post again.
std::mutex g_postedMutex;
std::deque<Posted> g_posted;

thread_local std::vector<SentMessage> t_current;  // the messages being handled, innermost last

}  // namespace

LRESULT Send(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (!IsLive(h) || !h->sink) return 0;
  // Pushed before dispatch and popped after it, so that during a nested Send, CurrentMessage sees
  // the innermost message.
  t_current.push_back({h, msg, w, l});
  LRESULT r = h->sink->Dispatch(h, msg, w, l);
  t_current.pop_back();
  return r;
}

BOOL DeliverInput(HWND h, UINT msg, WPARAM w, LPARAM l, POINT screenPt) {
  if (!IsLive(h)) return FALSE;
  MSG m{h, msg, w, l, ::GetTickCount(), screenPt};
  // When PreTranslate consumes the message, Send is skipped and TRUE reports it handled.
  if (h->sink && h->sink->PreTranslate(m)) return TRUE;
  Send(h, msg, w, l);
  return FALSE;
}

void MouseInput(HWND h, UINT clientMsg, POINT pt, UINT keyFlags) {
  if (!IsLive(h)) return;
  LPARAM screenL = MAKELONG((short)pt.x, (short)pt.y);
  LRESULT ht = Send(h, WM_NCHITTEST, 0, screenL);
  Send(h, WM_SETCURSOR, (WPARAM)h, MAKELONG((WORD)(short)ht, (WORD)clientMsg));
  if (ht == HTCLIENT) {
    RECT r = ScreenRect(h);
    // Client coordinates are the point less the window's screen origin: point (150,80) with origin
    // (100,50) gives (50,30).
    LPARAM clientL = MAKELONG((short)(pt.x - r.left), (short)(pt.y - r.top));
    DeliverInput(h, clientMsg, keyFlags, clientL, pt);
  } else if (ht != HTNOWHERE && ht != HTERROR && ht != HTTRANSPARENT && clientMsg != WM_MOUSEMOVE) {
    // This shifts a client mouse message to its non-client counterpart, so 0x201 becomes 0x201 -
    // 0x200 + 0xA0 = 0xA1. Moves outside the client area are dropped.
    DeliverInput(h, clientMsg - WM_MOUSEFIRST + 0x00A0, (WPARAM)ht, screenL, pt);
  }
}

BOOL KeyInput(HWND h, UINT vk, bool alt, bool shift) {
  if (!IsLive(h)) return FALSE;
  POINT pt = CurrentBackend()->CursorPos();
  HWND top = TopLevelOf(h);
  // Bit 29 of lParam marks Alt as held, following the Win32 key-message layout.
  if (DeliverInput(h, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? (1 << 29) : 0, pt)) return TRUE;
  // Most window managers take Alt+Space for their own window menu, which the
  // program cannot extend; the keyboard's context-menu keys are left to the
  // program, and open the window's own system menu as Alt+Space does.
  if (!alt && (vk == VK_APPS || (vk == VK_F10 && shift)) && IsLive(top) && (top->style & WS_SYSMENU)) {
    Send(top, WM_SYSCOMMAND, SC_KEYMENU, vk);
    return TRUE;
  }
  // Alt+F4 and Alt+Space are reported handled whenever a top-level exists, though nothing more is
  // done here.
  return alt && (vk == VK_F4 || vk == VK_SPACE) && top;
}

LRESULT NotifyParent(HWND c, WORD code) {
  return c->parent ? Send(c->parent, WM_COMMAND, MAKELONG(c->ctrlId, code), (LPARAM)c) : 0;
}

void PostFunction(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(g_postedMutex);
    Posted p;
    p.fn = std::move(fn);
    g_posted.push_back(std::move(p));
  }
  CurrentBackend()->Wake();
}

bool PostRecord(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (!IsLive(h)) return false;
  {
    std::lock_guard<std::mutex> lock(g_postedMutex);
    g_posted.push_back({h, msg, w, l, nullptr});
  }
  CurrentBackend()->Wake();
  return true;
}

bool HasPosted() {
  std::lock_guard<std::mutex> lock(g_postedMutex);
  return !g_posted.empty();
}

bool DeliverOnePosted() {
  Posted p;
  {
    std::lock_guard<std::mutex> lock(g_postedMutex);
    if (g_posted.empty()) return false;
    // The entry is moved out under the lock, so the lock is free while it runs.
    p = std::move(g_posted.front());
    g_posted.pop_front();
  }
  if (p.fn) {
    p.fn();
  } else if (IsLive(p.hwnd)) {
    // Posted input takes the cursor position at delivery, not at posting.
    POINT pt = CurrentBackend()->CursorPos();
    bool input = (p.msg >= WM_MOUSEFIRST && p.msg <= WM_MOUSELAST) || (p.msg >= WM_KEYFIRST && p.msg <= WM_KEYLAST);
    if (input)
      DeliverInput(p.hwnd, p.msg, p.w, p.l, pt);
    else
      Send(p.hwnd, p.msg, p.w, p.l);
  }
  return true;
}

void ClearPosted() {
  std::lock_guard<std::mutex> lock(g_postedMutex);
  g_posted.clear();
}

void PaintWindow(HWND h) {
  if (!IsLive(h)) return;
  // The flags are cleared before WM_PAINT, so an invalidation during painting asks for another
  // paint.
  h->invalid = false;
  h->erase = false;
  h->backBuffer.Resize(ClientWidth(h), ClientHeight(h), GetSysColor(COLOR_BTNFACE));
  Send(h, WM_PAINT, 0, 0);
}

bool PaintOneInvalid() {
  // The loop walks a snapshot and paints at most one window, so a caller repeats until false. Only
  // controls met before that window have their flag cleared.
  for (HWND h : LiveWindows()) {
    if (IsLive(h) && h->invalid && h->visible && !h->isControl) {
      PaintWindow(h);
      return true;
    }
    if (IsLive(h) && h->isControl) h->invalid = false;
  }
  return false;
}

void FireTimer(HWND h, UINT_PTR id) {
  if (!IsLive(h)) return;
  auto it = h->timers.find(id);
  if (it == h->timers.end()) return;
  // A procedure gets the tick count as lParam, while a sent WM_TIMER gets 0.
  if (it->second.proc)
    it->second.proc(h, WM_TIMER, id, ::GetTickCount());
  else
    Send(h, WM_TIMER, id, 0);
}

// The pointer is valid only while that Send is running.
const SentMessage *CurrentMessage() { return t_current.empty() ? nullptr : &t_current.back(); }

}  // namespace wl

LRESULT SendMessageW(HWND h, UINT msg, WPARAM w, LPARAM l) { return wl::Send(h, msg, w, l); }
BOOL PostMessageW(HWND h, UINT msg, WPARAM w, LPARAM l) { return wl::PostRecord(h, msg, w, l); }

void AfxRunOnUiThread(std::function<void()> fn) {
  // Off the UI thread, the function is queued and later run by DeliverOnePosted.
  if (AfxIsUiThread())
    fn();
  else
    wl::PostFunction(std::move(fn));
}
