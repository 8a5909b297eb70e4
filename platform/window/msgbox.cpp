// Message boxes (::MessageBoxW, CWnd::MessageBox, AfxMessageBox): run by the
// backend on the UI thread.
#include "platform/window/msgbox.h"

#include <future>

#include "platform/window/window_internal.h"

using namespace wl;

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  std::wstring text = lpText ? lpText : L"";
  std::wstring caption = lpCaption ? lpCaption : L"错误";
  HWND owner = IsLive(hWnd) ? TopLevelOf(hWnd) : nullptr;
  // The box stands above a shown window, and that window is active again
  // when it ends.
  auto show = [=](HWND liveOwner) {
    const HWND above = TransientParent(liveOwner);
    const int answer = CurrentBackend()->MessageBox(liveOwner, above, text, caption, uType);
    if (AfxIsUiThread()) ReturnFocus(above);
    return answer;
  };
  if (AfxIsUiThread() || CurrentBackend()->BoxesOnAnyThread()) return show(owner);
  // Windows belong to the UI thread: show the box there and wait for it.
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> result = answer->get_future();
  PostFunction([=] { answer->set_value(show(IsLive(owner) ? owner : nullptr)); });
  return result.get();
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  return ::MessageBoxW(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  CWnd *main = AfxGetMainWnd();
  HWND owner = main && IsLive(main->m_hWnd) ? main->m_hWnd : nullptr;
  return MessageBoxW(owner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  std::wstring text;
  FindStringResource(nIDPrompt, text);
  return AfxMessageBox(text.c_str(), nType, nIDHelp);
}
