// The headless backend: no display, a fake clock, scripted answers, and the
// test interface of platform/window/headless.h.
#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/text/wctype_win.h"
#include "platform/window/headless.h"
#include "platform/window/window_internal.h"

using namespace wl;

namespace wl {
int ModalDepth();
}

namespace {

// Recorded state of one browser window: the loaded file, the id/text pairs parsed from it in
// document order, each URL navigated to, and the last host flags set.
struct Page {
  std::wstring file;
  std::vector<std::pair<std::wstring, std::wstring>> elements;
  std::vector<std::wstring> navigations;
  DWORD hostFlags = 0;
};

// Holds all fake environment state shared by the backend and the Headless* functions;
// HeadlessReset restores these defaults. Only the message-box fields take boxMutex, because
// MessageBox may run on any thread.
struct State {
  uint64_t now = 0;
  SIZE screen{1280, 1024};
  RECT workArea{0, 0, 1280, 984};
  POINT cursor{0, 0};
  std::deque<std::function<void(CWnd *)>> modalActions;
  int stalled = 0;
  std::mutex boxMutex;
  std::deque<int> boxAnswers;
  std::function<int(const HeadlessMessageBox &)> boxHandler;
  std::vector<HeadlessMessageBox> boxes;
  std::deque<UINT> popupChoices;
  std::vector<HeadlessPopup> popups;
  std::vector<HWND> drags;
  HWND foreground = nullptr;
  std::map<HWND, int> flashes;
  std::map<HWND, Page> pages;
};

// The state is allocated once and never deleted, so it stays usable during static destruction.
State &S() {
  static State *s = new State;
  return *s;
}

// This is the answer when nothing is scripted: the first button of the box type. For example,
// MB_YESNOCANCEL gives IDYES, while MB_OK, MB_OKCANCEL and unlisted types give IDOK.
int FirstButton(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

// Copies the menu's items into plain structs, and a handle that is not a menu gives an empty list.
// The item whose index equals defaultItem is marked default.
std::vector<HeadlessMenuItem> ItemsOf(HMENU m) {
  std::vector<HeadlessMenuItem> out;
  if (!IsMenu(m)) return out;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const auto &it = m->items[i];
    out.push_back({it.text, (UINT)it.id, (it.flags & MF_SEPARATOR) != 0, (it.flags & MF_CHECKED) != 0,
                   (it.flags & (MF_GRAYED | MF_DISABLED)) != 0, m->defaultItem == (int)i, (it.flags & MF_POPUP) != 0});
  }
  return out;
}

class HeadlessBackend : public Backend {
 public:
  AFX_BACKEND Kind() const override { return BACKEND_HEADLESS; }
  // Scripted answers need no display: a box asked for on another thread is
  // answered there.
  bool BoxesOnAnyThread() const override { return true; }

  void Destroyed(HWND h) override {
    S().pages.erase(h);
    if (S().foreground == h) S().foreground = nullptr;
  }

  // Timers run on the fake clock and fire only through HeadlessAdvanceClock. For example, a 100 ms
  // timer started at now=250 is due at 350.
  void TimerStarted(HWND, Timer &t) override { t.due = S().now + t.period; }
  void TimerStopped(HWND, Timer &) override {}

  // Each pass first delivers posted messages and paints. Then it either hands control to ModalIdle
  // when showOnIdle is set, or runs one queued HeadlessOnModal action against the dialog. With no
  // action left, the loop counts a stall and ends the dialog with -1, so a test can never block
  // here.
  void RunModalLoop(ModalLoop &loop) override {
    while (!*loop.ended) {
      HeadlessPumpMessages();
      // A handler run during the pump may have ended the dialog, so this is checked again before
      // consuming an action.
      if (*loop.ended) break;
      if (loop.showOnIdle) {
        ModalIdle(loop);
        continue;
      }
      if (!S().modalActions.empty()) {
        auto action = std::move(S().modalActions.front());
        S().modalActions.pop_front();
        action(loop.dialog);
        continue;
      }
      ++S().stalled;
      loop.dialog->EndDialog(-1);
    }
  }

  // Runs until QuitMessageLoop sets quit_ or a pump finds nothing to do. With an empty queue it
  // returns at once, with the code from the last quit (0 before any).
  int RunMessageLoop() override {
    quit_ = false;
    while (!quit_ && HeadlessPumpMessages() > 0) {
    }
    return quitCode_;
  }
  void QuitMessageLoop(int code) override {
    quit_ = true;
    quitCode_ = code;
  }
  void Wake() override {}

  // Records every box before answering. A handler set by HeadlessSetMessageBoxHandler wins, and
  // then queued answers stay unconsumed. Otherwise the oldest queued answer is used, or else the
  // first button. The handler is copied under the lock and called after it is released, so it may
  // queue answers or show boxes itself without deadlocking.
  int MessageBox(HWND owner, HWND above, const std::wstring &text, const std::wstring &caption, UINT type) override {
    HeadlessMessageBox box{owner, text, caption, type, (DWORD)S().now, above};
    std::function<int(const HeadlessMessageBox &)> handler;
    int answer = FirstButton(type);
    {
      std::lock_guard<std::mutex> lock(S().boxMutex);
      S().boxes.push_back(box);
      handler = S().boxHandler;
      if (!handler && !S().boxAnswers.empty()) {
        answer = S().boxAnswers.front();
        S().boxAnswers.pop_front();
      }
    }
    return handler ? handler(box) : answer;
  }

  // Records the popup with a snapshot of its items, then returns the next queued choice, or 0 when
  // none is queued.
  UINT TrackPopup(HMENU menu, int x, int y, HWND owner) override {
    S().popups.push_back({owner, POINT{x, y}, ItemsOf(menu)});
    if (S().popupChoices.empty()) return 0;
    UINT id = S().popupChoices.front();
    S().popupChoices.pop_front();
    return id;
  }

  POINT CursorPos() override { return S().cursor; }
  RECT WorkArea() override { return S().workArea; }
  SIZE ScreenSize() override { return S().screen; }
  void BeginMoveDrag(HWND h, POINT) override { S().drags.push_back(h); }
  BOOL SetForeground(HWND h) override {
    S().foreground = h;
    return TRUE;
  }
  // A foreground window that is no longer live reads as null.
  HWND Foreground() override { return IsLive(S().foreground) ? S().foreground : nullptr; }
  // Counts flashes per window and returns TRUE only for the current foreground window.
  BOOL Flash(HWND h) override {
    ++S().flashes[h];
    return S().foreground == h;
  }

  void BrowserCreate(HWND h) override { S().pages[h] = Page(); }
  // Reads the whole file as bytes and replaces the element list with what ParsePageElements finds;
  // a file that cannot be read leaves the list empty.
  void BrowserLoadFile(HWND h, const std::wstring &path) override {
    Page &p = S().pages[h];
    p.file = path;
    std::ifstream in(ToUtf8(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    p.elements = ParsePageElements(ss.str()).elements;
  }
  void BrowserNavigate(HWND h, const std::wstring &url) override { S().pages[h].navigations.push_back(url); }
  // Only the first element with a matching id changes, and an unknown id is ignored. Indexing
  // pages creates an empty page for a window that has none.
  void BrowserSetElementText(HWND h, const std::wstring &id, const std::wstring &text) override {
    for (auto &[eid, etext] : S().pages[h].elements)
      if (eid == id) {
        etext = text;
        return;
      }
  }
  void BrowserSetHostFlags(HWND h, DWORD flags) override { S().pages[h].hostFlags = flags; }

 private:
  bool quit_ = false;
  int quitCode_ = 0;
};

HWND TopLevelAt(HWND h) { return TopLevelOf(h); }

}  // namespace

namespace wl {
std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }
}  // namespace wl

// When another backend is installed, its windows are forgotten before a fresh headless backend
// replaces it. Then every fake value returns to State's defaults.
void HeadlessReset() {
  if (AfxGetBackend() != BACKEND_HEADLESS) {
    ForgetAllWindows();
    InstallBackend(MakeHeadlessBackend());
  }
  ForgetAllWindows();
  State &s = S();
  s.now = 0;
  s.screen = SIZE{1280, 1024};
  s.workArea = RECT{0, 0, 1280, 984};
  s.cursor = POINT{0, 0};
  s.modalActions.clear();
  s.stalled = 0;
  {
    std::lock_guard<std::mutex> lock(s.boxMutex);
    s.boxAnswers.clear();
    s.boxHandler = nullptr;
    s.boxes.clear();
  }
  s.popupChoices.clear();
  s.popups.clear();
  s.drags.clear();
  s.foreground = nullptr;
  s.flashes.clear();
  s.pages.clear();
  ::SetCursor(nullptr);
}

// Posted messages are delivered before any paint, and a paint happens only when no message is
// pending. The count returned is 0 when the queue was already idle.
int HeadlessPumpMessages() {
  int n = 0;
  for (;;) {
    if (DeliverOnePosted() || PaintOneInvalid()) {
      ++n;
      continue;
    }
    break;
  }
  return n;
}

DWORD HeadlessNow() { return (DWORD)S().now; }

// Fires due timers across all live top-level windows, earliest due first, with ties broken by
// order, and pumps messages before each one. For example, advancing 250 ms from 0 with a 100 ms
// timer fires it at 100 and 200 and leaves the clock at 250.
void HeadlessAdvanceClock(DWORD ms) {
  uint64_t target = S().now + ms;
  for (;;) {
    HeadlessPumpMessages();
    HWND dueWnd = nullptr;
    const Timer *next = nullptr;
    for (HWND h : LiveTopLevelWindows())
      for (auto &[id, t] : h->timers)
        if (t.due <= target && (!next || t.due < next->due || (t.due == next->due && t.order < next->order)))
          next = &t, dueWnd = h;
    if (!next) break;
    S().now = std::max(S().now, next->due);
    UINT_PTR id = next->id;
    // The next due time is set before FireTimer because the handler may kill or reset the timer,
    // after which next no longer refers to it.
    const_cast<Timer *>(next)->due = S().now + next->period;
    FireTimer(dueWnd, id);
    target = std::max(target, S().now);
  }
  S().now = std::max(S().now, target);
  HeadlessPumpMessages();
}

std::optional<UINT> HeadlessTimerPeriod(HWND h, UINT_PTR id) {
  if (!IsLive(h)) return std::nullopt;
  auto it = h->timers.find(id);
  if (it == h->timers.end()) return std::nullopt;
  return it->second.period;
}

void HeadlessSetScreen(int width, int height, RECT workArea) {
  S().screen = SIZE{width, height};
  S().workArea = workArea;
}

void HeadlessSetCursorPos(int x, int y) { S().cursor = POINT{x, y}; }
HCURSOR HeadlessCurrentCursor() { return CurrentCursor(); }

// Both tables are indexed by the enum value, so their order must match the enum. The input goes to
// the top-level window containing h, with the cursor moved to pt.
void HeadlessMouse(HWND h, enum HeadlessMouse kind, POINT pt) {
  static const UINT msgs[] = {WM_LBUTTONDOWN, WM_LBUTTONUP,     WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                              WM_RBUTTONUP,   WM_RBUTTONDBLCLK, WM_MOUSEMOVE};
  static const UINT keys[] = {MK_LBUTTON, 0, MK_LBUTTON, MK_RBUTTON, 0, MK_RBUTTON, 0};
  S().cursor = pt;
  MouseInput(TopLevelAt(h), msgs[kind], pt, keys[kind]);
}

void HeadlessKey(HWND h, UINT vk, bool alt, bool shift) { KeyInput(h, vk, alt, shift); }

void HeadlessTypeText(HWND hEdit, const wchar_t *text) {
  if (!IsLive(hEdit)) return;
  std::wstring t = text ? text : L"";
  // A number-only edit rejects text with any non-digit whole, leaving its text unchanged; null
  // text sets an empty string.
  if ((hEdit->style & ES_NUMBER) && !IsDigitsOnly(t)) return;
  Send(hEdit, WM_SETTEXT, 0, (LPARAM)t.c_str());
}

void HeadlessPasteText(HWND hEdit, const wchar_t *text) { Send(hEdit, WM_SETTEXT, 0, (LPARAM)text); }

void HeadlessRequestClose(HWND h) {
  if (IsLive(h)) Send(h, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HeadlessWindowInfo HeadlessGetWindow(HWND h) {
  HeadlessWindowInfo info{};
  if (!IsLive(h)) return info;
  info.rect = h->rect;
  info.visible = h->visible;
  info.topmost = h->topmost;
  info.enabled = h->enabled;
  // WS_VISIBLE is reported from the visible flag, not from the stored style.
  info.style = h->style | (h->visible ? WS_VISIBLE : 0);
  info.exStyle = h->exStyle;
  info.owner = h->owner;
  // A transient parent that is no longer live reads as null.
  info.transientFor = IsLive(h->transientFor) ? h->transientFor : nullptr;
  info.parent = h->parent;
  info.text = h->text;
  info.hasRegion = h->region != nullptr;
  info.bigIcon = h->bigIcon;
  info.smallIcon = h->smallIcon;
  info.ctrlId = h->ctrlId;
  info.ncPaints = h->ncPaints;
  return info;
}

std::vector<HWND> HeadlessTopLevelWindows() { return LiveTopLevelWindows(); }
std::vector<HWND> HeadlessDragsStarted() { return S().drags; }

COLORREF HeadlessWindowPixel(HWND h, int x, int y) {
  // A window that is not live, or a point outside its back buffer, gives CLR_INVALID.
  if (!IsLive(h) || !h->backBuffer.Contains(x, y)) return CLR_INVALID;
  return h->backBuffer.At(x, y);
}

HeadlessControlLook HeadlessGetControlLook(HWND c) {
  ControlLook l = QueryControlLook(c);
  return {l.textColor, l.transparentText, l.nullBrush};
}

void HeadlessOnModal(std::function<void(CWnd *)> action) { S().modalActions.push_back(std::move(action)); }
int HeadlessStalledModalLoops() { return S().stalled; }
int HeadlessModalDepth() { return ModalDepth(); }

void HeadlessQueueMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(S().boxMutex);
  S().boxAnswers.push_back(answer);
}

void HeadlessSetMessageBoxHandler(std::function<int(const HeadlessMessageBox &)> handler) {
  std::lock_guard<std::mutex> lock(S().boxMutex);
  S().boxHandler = std::move(handler);
}

std::vector<HeadlessMessageBox> HeadlessMessageBoxes() {
  std::lock_guard<std::mutex> lock(S().boxMutex);
  return S().boxes;
}

void HeadlessQueuePopupChoice(UINT id) { S().popupChoices.push_back(id); }
std::vector<HeadlessPopup> HeadlessPopups() { return S().popups; }
std::vector<HeadlessMenuItem> HeadlessMenuItems(HMENU m) { return ItemsOf(m); }

HWND HeadlessForegroundWindow() { return IsLive(S().foreground) ? S().foreground : nullptr; }
void HeadlessSetForegroundWindow(HWND h) { S().foreground = h; }
// count is checked first so that reading does not insert an entry.
int HeadlessFlashCount(HWND h) { return S().flashes.count(h) ? S().flashes[h] : 0; }

// Gives a page only for a live window that has one.
static Page *PageOf(HWND h) {
  auto it = S().pages.find(h);
  return IsLive(h) && it != S().pages.end() ? &it->second : nullptr;
}

std::optional<std::wstring> HeadlessElementText(HWND h, const wchar_t *id) {
  if (Page *p = PageOf(h))
    for (auto &[eid, text] : p->elements)
      if (eid == id) return text;
  return std::nullopt;
}

std::vector<std::wstring> HeadlessElementIds(HWND h) {
  std::vector<std::wstring> ids;
  if (Page *p = PageOf(h))
    for (auto &e : p->elements) ids.push_back(e.first);
  return ids;
}

std::vector<std::wstring> HeadlessNavigations(HWND h) {
  Page *p = PageOf(h);
  return p ? p->navigations : std::vector<std::wstring>{};
}

std::wstring HeadlessLoadedHtmlFile(HWND h) {
  Page *p = PageOf(h);
  return p ? p->file : L"";
}

HRESULT HeadlessClickElement(HWND h, const wchar_t *id) {
  // Returns E_INVALIDARG when the page has no such id (including when the window has no page) or
  // the window has no browser.
  if (!HeadlessElementText(h, id) || !h->browser) return E_INVALIDARG;
  return h->browser->ElementClick(id);
}

bool HeadlessBrowserMouse(HWND h, UINT message, POINT pt) {
  if (!IsLive(h) || !h->browser) return false;
  S().cursor = pt;
  return h->browser->BrowserMouse(message, pt);
}

void HeadlessDocumentComplete(HWND h, const wchar_t *url) {
  if (IsLive(h) && h->browser) h->browser->DocumentComplete(url ? url : L"");
}

namespace wl {

// Elements with an id attribute and their text up to the next tag; entities
// &amp; &lt; &gt; &quot; &#39; &nbsp; decoded.
PageElements ParsePageElements(const std::string &html) {
  PageElements out;
  std::wstring page = FromUtf8(html);
  // &amp; is decoded last, so "&amp;lt;" becomes "&lt;" rather than "<".
  auto decode = [](std::wstring s) {
    static const std::pair<const wchar_t *, const wchar_t *> entities[] = {{L"&lt;", L"<"},        {L"&gt;", L">"},
                                                                           {L"&quot;", L"\""},     {L"&#39;", L"'"},
                                                                           {L"&nbsp;", L"\u00a0"}, {L"&amp;", L"&"}};
    for (auto &[from, to] : entities)
      for (size_t p; (p = s.find(from)) != std::wstring::npos;) s.replace(p, wcslen(from), to);
    return s;
  };
  size_t pos = 0;
  // Scans tags left to right, skipping empty, closing and "!" tags. An element's text is
  // everything after its tag up to the next '<', or to the end of the page.
  while ((pos = page.find(L'<', pos)) != std::wstring::npos) {
    size_t end = page.find(L'>', pos);
    if (end == std::wstring::npos) break;
    std::wstring tag = page.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    if (tag.empty() || tag[0] == L'/' || tag[0] == L'!') continue;
    // id= must follow whitespace so that names like data-id= do not match, and only the first
    // match in a tag is taken. For example, <p class=x id="a">Hi &amp; bye</p> gives ("a", "Hi &
    // bye").
    for (size_t a = tag.find(L"id="); a != std::wstring::npos; a = tag.find(L"id=", a + 3)) {
      if (a > 0 && !win_iswspace(tag[a - 1])) continue;
      size_t v = a + 3;
      if (v >= tag.size()) break;
      wchar_t quote = tag[v];
      std::wstring id;
      if (quote == L'"' || quote == L'\'') {
        size_t close = tag.find(quote, v + 1);
        // An unclosed quote abandons the rest of this tag.
        if (close == std::wstring::npos) break;
        id = tag.substr(v + 1, close - v - 1);
      } else {
        // An unquoted id ends at whitespace, '/', or the end of the tag, so <br id=x/> yields "x".
        size_t close = v;
        while (close < tag.size() && !win_iswspace(tag[close]) && tag[close] != L'/') ++close;
        id = tag.substr(v, close - v);
      }
      size_t next = page.find(L'<', pos);
      out.elements.emplace_back(decode(id),
                                decode(page.substr(pos, next == std::wstring::npos ? std::wstring::npos : next - pos)));
      break;
    }
  }
  return out;
}

}  // namespace wl
