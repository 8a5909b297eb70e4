// The floating window headless: skin and placement, the hot corner, the hand
// cursor, double-click placement of the main window, the context menu, and the
// labels refreshed from the quote record.
#include <algorithm>

#include "tests/client/suspend_fixture.h"
#include "utils/myfun.h"

namespace {

// True when the headless layer recorded a drag started on h. The tests use it after a press to
// check that the floating window began a move.
bool DragStarted(HWND h) {
  const std::vector<HWND> drags = HeadlessDragsStarted();
  return std::find(drags.begin(), drags.end(), h) != drags.end();
}

// The floating window is expected to be 105 by 118 pixels, with its right and bottom edges on the
// full-screen area's edges. It should be a top-most tool window owned by the main window, with a
// window region, and timer 1 should run every 5000 ms.
TEST_F(SuspendTest, StartsSkinnedTopMostAndPlacedBottomRight) {
  const HeadlessWindowInfo info = HeadlessGetWindow(Float());
  const int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
  EXPECT_EQ(info.rect.left, cx - 105);
  EXPECT_EQ(info.rect.top, cy - 118);
  EXPECT_EQ(info.rect.right, cx);
  EXPECT_EQ(info.rect.bottom, cy);
  EXPECT_TRUE(info.visible);
  EXPECT_TRUE(info.topmost);
  EXPECT_TRUE(info.exStyle & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(info.exStyle & WS_EX_APPWINDOW);
  EXPECT_EQ(info.owner, main_.m_hWnd);
  EXPECT_TRUE(info.hasRegion);
  EXPECT_EQ(HeadlessTimerPeriod(Float(), 1), 5000u);

  // The panel starts hidden, skinned to the same size at the top-left corner.
  const HeadlessWindowInfo panel = HeadlessGetWindow(Panel());
  EXPECT_FALSE(panel.visible);
  EXPECT_EQ(panel.owner, Float());
  EXPECT_EQ(panel.rect.left, 0);
  EXPECT_EQ(panel.rect.top, 0);
  EXPECT_EQ(panel.rect.right, 105);
  EXPECT_EQ(panel.rect.bottom, 118);

  // All four labels read "0" until timer 1 first copies the record.
  for (int id : {IDC_PRICE_A, IDC_PRICE_B, IDC_TOTAL, IDC_HASHRATE}) EXPECT_EQ(Label(id), L"0");
}

TEST_F(SuspendTest, HotCornerOpensPanelHundredPixelsLeftAndEveryPressDrags) {
  struct Case {
    int dx, dy;  // press point from the window's right edge and top edge
    bool opens;
  } cases[] = {
      {1, 0, true},    {29, 29, true},  {15, 15, true},  {30, 10, false},
      {10, 30, false}, {30, 30, false}, {80, 60, false}, {104, 117, false},
  };
  // With the window at (600,400) its right edge is 600+105=705, so each press lands at (705-dx,
  // 400+dy). The cases put the corner at both offsets below 30: {29,29} opens the panel, {30,10}
  // does not.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
    // Each case hides the panel first. Otherwise an earlier case that opened it would leave it
    // visible whatever this press does.
    float_->m_pSetDlg->ShowWindow(SW_HIDE);
    MoveFloat(600, 400);
    HeadlessPumpMessages();
    // The count is taken before the press because every press starts one drag, in the hot corner
    // or not.
    const size_t drags = HeadlessDragsStarted().size();

    HeadlessMouse(Float(), MOUSE_LDOWN, POINT{705 - c.dx, 400 + c.dy});
    HeadlessPumpMessages();

    const HeadlessWindowInfo panel = HeadlessGetWindow(Panel());
    EXPECT_EQ(panel.visible, c.opens);
    if (c.opens) {
      // The panel opens 100 pixels left of the floating window (600-100=500) at the same top.
      EXPECT_EQ(panel.rect.left, 500);
      EXPECT_EQ(panel.rect.top, 400);
      EXPECT_EQ(panel.rect.right - panel.rect.left, 105);  // size kept
    }
    EXPECT_EQ(HeadlessDragsStarted().size(), drags + 1);
    EXPECT_TRUE(DragStarted(Float()));
  }
}

TEST_F(SuspendTest, HandCursorExactlyOverHotCorner) {
  MoveFloat(600, 400);
  const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  struct Case {
    int dx, dy;
    bool hand;
  } cases[] = {{1, 1, true}, {29, 0, true}, {29, 29, true}, {30, 5, false}, {5, 30, false}, {60, 60, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
    HeadlessMouse(Float(), MOUSE_MOVE, POINT{705 - c.dx, 400 + c.dy});
    EXPECT_EQ(HeadlessCurrentCursor() == hand, c.hand);
  }
}

// Where the main window goes on the first double click, for the floating window in
// each quarter of the screen; the second double click hides it again.
TEST_F(SuspendTest, DoubleClickPlacesMainWindowByQuarterThenHidesIt) {
  const int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
  RECT m = Rect(main_.m_hWnd);
  // The expected placements below are built from these sizes, so the main window must keep them
  // when it is moved.
  const int mw = m.right - m.left, mh = m.bottom - m.top;
  ASSERT_GT(mw, 0);
  ASSERT_GT(mh, 0);
  struct Case {
    const char *quarter;
    int fx, fy;
    bool rightOfHalf, belowHalf;
  } cases[] = {
      {"top-left", 10, 10, false, false},
      {"top-right", cx - 150, 10, true, false},
      {"bottom-left", 10, cy - 150, false, true},
      {"bottom-right", cx - 105, cy - 118, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.quarter);
    MoveFloat(c.fx, c.fy);
    const RECT f = Rect(Float());
    // The click point (50,60) lies inside the window, away from the top-right hot corner.
    HeadlessMouse(Float(), MOUSE_LDBLCLK, POINT{f.left + 50, f.top + 60});
    const HeadlessWindowInfo shown = HeadlessGetWindow(main_.m_hWnd);
    EXPECT_TRUE(shown.visible);
    // Left edges line up unless the window stands right of the middle; then the
    // right edges do. It goes below unless the window stands below the middle.
    EXPECT_EQ(shown.rect.left, c.rightOfHalf ? f.right - mw : f.left);
    // For a window below the middle the main window's bottom meets the floating window's top: top
    // = f.top - mh.
    EXPECT_EQ(shown.rect.top, c.belowHalf ? f.top - mh : f.bottom);
    EXPECT_EQ(shown.rect.right - shown.rect.left, mw);  // size kept
    EXPECT_FALSE(float_->m_bMainHidden);

    // The same double click toggles: it hides the main window and sets m_bMainHidden.
    HeadlessMouse(Float(), MOUSE_LDBLCLK, POINT{f.left + 50, f.top + 60});
    EXPECT_FALSE(HeadlessGetWindow(main_.m_hWnd).visible);
    EXPECT_TRUE(float_->m_bMainHidden);
  }
}

TEST_F(SuspendTest, MainWindowShownElsewhereIsPlacedAgainBeforeItHides) {
  // The tray icon shows the main window; the floating window's record still says
  // hidden, so the next double click places and shows it, and only the one after
  // that hides it.
  main_.ShowWindow(SW_SHOWNORMAL);
  // The main window is moved to (3,4) to show that it is placed anew rather than left where the
  // tray put it.
  main_.SetWindowPos(nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const RECT f = Rect(Float());
  const RECT m = Rect(main_.m_hWnd);

  HeadlessMouse(Float(), MOUSE_LDBLCLK, POINT{f.left + 50, f.top + 60});
  HeadlessWindowInfo info = HeadlessGetWindow(main_.m_hWnd);
  EXPECT_TRUE(info.visible);
  // The floating window still stands bottom-right, so the right edges line up and the main window
  // sits above it.
  EXPECT_EQ(info.rect.left, f.right - (m.right - m.left));
  EXPECT_EQ(info.rect.top, f.top - (m.bottom - m.top));

  HeadlessMouse(Float(), MOUSE_LDBLCLK, POINT{f.left + 50, f.top + 60});
  EXPECT_FALSE(HeadlessGetWindow(main_.m_hWnd).visible);
}

TEST_F(SuspendTest, ContextMenuShowsChecksAndToggles) {
  // openMenu queues the choice the headless popup will return and sends WM_CONTEXTMENU at screen
  // point (1200,900). It returns the last popup recorded, or an empty one when none was shown.
  // With 0 it is used to inspect the menu without toggling anything.
  auto openMenu = [&](UINT choice) {
    HeadlessQueuePopupChoice(choice);
    float_->SendMessage(WM_CONTEXTMENU, (WPARAM)Float(), MAKELONG(1200, 900));
    HeadlessPumpMessages();
    const std::vector<HeadlessPopup> popups = HeadlessPopups();
    return popups.empty() ? HeadlessPopup{} : popups.back();
  };
  // checked records a failure and returns false when no item has the id, so a missing item cannot
  // pass as unchecked.
  auto checked = [](const HeadlessPopup &p, UINT id) {
    for (const HeadlessMenuItem &i : p.items)
      if (i.id == id) return i.checked;
    ADD_FAILURE() << "no item " << id;
    return false;
  };

  HeadlessPopup p = openMenu(0);
  ASSERT_EQ(p.items.size(), 3u);
  EXPECT_EQ(p.items[0].text, L"退出");
  EXPECT_EQ(p.items[0].id, (UINT)ID_MENU_EXIT);
  EXPECT_EQ(p.items[1].text, L"警报");
  EXPECT_EQ(p.items[1].id, (UINT)ID_MENU_ALARM);
  EXPECT_EQ(p.items[2].text, L"置顶");
  EXPECT_EQ(p.items[2].id, (UINT)ID_MENU_TOPMOST);
  EXPECT_EQ(p.owner, Float());
  EXPECT_EQ(p.pt.x, 1200);
  EXPECT_EQ(p.pt.y, 900);
  // At start the alarm is off and top-most is on.
  EXPECT_FALSE(checked(p, ID_MENU_ALARM));
  EXPECT_TRUE(checked(p, ID_MENU_TOPMOST));

  openMenu(ID_MENU_ALARM);
  EXPECT_TRUE(float_->m_bAlarm);
  openMenu(ID_MENU_TOPMOST);
  EXPECT_FALSE(float_->m_bTopMost);
  EXPECT_FALSE(HeadlessGetWindow(Float()).topmost);
  p = openMenu(0);
  EXPECT_TRUE(checked(p, ID_MENU_ALARM));
  EXPECT_FALSE(checked(p, ID_MENU_TOPMOST));

  // A second toggle of each restores the start state, so each item switches both ways.
  openMenu(ID_MENU_TOPMOST);
  EXPECT_TRUE(HeadlessGetWindow(Float()).topmost);
  openMenu(ID_MENU_ALARM);
  p = openMenu(0);
  EXPECT_FALSE(checked(p, ID_MENU_ALARM));
  EXPECT_TRUE(checked(p, ID_MENU_TOPMOST));
}

TEST_F(SuspendTest, ExitItemEndsTheProcessWithCodeZero) {
  // EXPECT_EXIT runs the command in a death-test child process, so the fixture's process survives
  // the exit.
  EXPECT_EXIT(float_->SendMessage(WM_COMMAND, ID_MENU_EXIT, 0), testing::ExitedWithCode(0), "");
}

TEST_F(SuspendTest, TimerOneRefreshesLabelsFromRecordWithTheirColours) {
  SetRecord(L"3500.5", L"455.12", L"12345678", L"12,345");
  // Timer 1 fires at 5000 ms. After 4999 ms the labels still show "0", and one more millisecond
  // brings the refresh.
  HeadlessAdvanceClock(4999);
  EXPECT_EQ(Label(IDC_PRICE_A), L"0");
  HeadlessAdvanceClock(1);
  EXPECT_EQ(Label(IDC_PRICE_A), L"3500.5");
  EXPECT_EQ(Label(IDC_PRICE_B), L"455.12");
  EXPECT_EQ(Label(IDC_TOTAL), L"12345678");
  // The hash rate comes through as the text given, comma included.
  EXPECT_EQ(Label(IDC_HASHRATE), L"12,345");

  SetRecord(L"3600", L"456", L"12345679", L"12,346");
  HeadlessAdvanceClock(5000);
  EXPECT_EQ(Label(IDC_PRICE_A), L"3600");
  EXPECT_EQ(Label(IDC_HASHRATE), L"12,346");

  // Messages are pumped so the colour requests are handled before the looks are read.
  HeadlessPumpMessages();
  struct Look {
    int id;
    COLORREF colour;
  } looks[] = {{IDC_PRICE_A, 0x0000FF}, {IDC_PRICE_B, 0x00FF00}, {IDC_TOTAL, 0xFF0000}, {IDC_HASHRATE, 0xFF0000}};
  for (const Look &l : looks) {
    const HeadlessControlLook look = HeadlessGetControlLook(float_->GetDlgItem(l.id)->m_hWnd);
    EXPECT_EQ(look.textColor, l.colour) << l.id;
    EXPECT_TRUE(look.transparentText) << l.id;
    EXPECT_TRUE(look.nullBrush) << l.id;
  }
}

// Every control or line-break character becomes one blank. For example, "35\r\n00.5" has two such
// characters and gives "35  00.5", and U+0085, U+2028 and U+2029 count too.
TEST_F(SuspendTest, ControlCharactersAndLineBreaksInAFigureShowAsBlanks) {
  SetRecord(L"35\r\n00.5", L"4\t55\x7f",
            L"1\x85"
            L"2\x2028"
            L"3\x2029",
            L"中\x01文");
  HeadlessAdvanceClock(5000);
  EXPECT_EQ(Label(IDC_PRICE_A), L"35  00.5");
  EXPECT_EQ(Label(IDC_PRICE_B), L"4 55 ");
  EXPECT_EQ(Label(IDC_TOTAL), L"1 2 3 ");
  EXPECT_EQ(Label(IDC_HASHRATE), L"中 文");
}

// The longest label holds 40 characters. Forty 8s show whole, while 41 characters or a million are
// cut to 39 plus "…", 40 in all.
TEST_F(SuspendTest, AFigureTooLongForAnyLabelIsCutWithAnEllipsis) {
  const std::wstring million(1000000, L'9');
  const std::wstring forty(40, L'8');
  SetRecord(million.c_str(), forty.c_str(), (forty + L"7").c_str(), L"");
  HeadlessAdvanceClock(5000);
  EXPECT_EQ(Label(IDC_PRICE_A), std::wstring(39, L'9') + L"…");
  EXPECT_EQ(Label(IDC_PRICE_B), forty);  // the longest figure given whole
  EXPECT_EQ(Label(IDC_TOTAL), std::wstring(39, L'8') + L"…");
}

TEST_F(SuspendTest, PaintShowsTheSkinBitmap) {
  // The window's pixels are the bitmap's, compared with the bitmap read directly.
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(IDB_SUSPEND_SKIN));
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  // SelectObject returns the previously selected object, so null here means the bitmap was not
  // selected.
  ASSERT_NE(mem.SelectObject(&bitmap), nullptr);
  float_->Invalidate();
  HeadlessPumpMessages();
  // The sample points lie inside the 105 by 118 skin, (104,0) being its top-right pixel.
  for (POINT p : {POINT{2, 2}, POINT{104, 0}, POINT{90, 20}, POINT{10, 30}, POINT{60, 110}})
    EXPECT_EQ(HeadlessWindowPixel(Float(), p.x, p.y), mem.GetPixel(p.x, p.y)) << p.x << "," << p.y;
}

}  // namespace
