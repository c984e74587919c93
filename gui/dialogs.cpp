#include "gui/dialogs.h"

#include <vector>

#include "shared/tqres.h"

namespace gui {

namespace {

thread_local HHOOK t_hook = nullptr;
thread_local bool t_topMost = false;

void SetButtonText(HWND box, int id, int stringId) {
  const std::wstring text = ResString(stringId);
  if (!text.empty() && GetDlgItem(box, id)) SetDlgItemTextW(box, id, text.c_str());
}

// The system draws its own button texts in the system's language; ours come
// from the string table, so they are replaced the moment the box appears.
LRESULT CALLBACK RenameButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    if (std::wstring(className) == L"#32770") {
      SetButtonText(box, IDOK, kStrButtonOK);
      SetButtonText(box, IDCANCEL, kStrButtonCancel);
      SetButtonText(box, IDYES, kStrButtonYes);
      SetButtonText(box, IDNO, kStrButtonNo);
      // Not every system honours the top-most flag of a message box.
      if (t_topMost) SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      UnhookWindowsHookEx(t_hook);
      t_hook = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct TopMostWindows {
  std::vector<HWND> Windows;
};

BOOL CALLBACK CollectTopMost(HWND window, LPARAM data) {
  if (IsWindowVisible(window) && (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST))
    reinterpret_cast<TopMostWindows*>(data)->Windows.push_back(window);
  return TRUE;
}

}  // namespace

int ShowMessageBox(const MessageBoxOptions& options) {
  TopMostWindows topMost;
  EnumThreadWindows(GetCurrentThreadId(), CollectTopMost, reinterpret_cast<LPARAM>(&topMost));
  for (HWND window : topMost.Windows)
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  UINT flags = options.Icon | options.Buttons | (options.SecondButtonDefault ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  if (options.TopMost) flags |= MB_TOPMOST;
  HWND owner = options.Owner ? options.Owner : GetActiveWindow();
  if (owner) flags |= MB_APPLMODAL;
  else flags |= MB_TASKMODAL;

  t_topMost = options.TopMost;
  t_hook = SetWindowsHookExW(WH_CBT, RenameButtons, nullptr, GetCurrentThreadId());
  const int result = MessageBoxW(owner, options.Text.c_str(), options.Caption.c_str(), flags);
  if (t_hook) {
    UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }

  for (HWND window : topMost.Windows)
    if (IsWindow(window)) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return result;
}

}  // namespace gui
