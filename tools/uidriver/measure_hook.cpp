// Loaded into a program's own process by the ui driver's hook (text_size.h):
// measures there the pixels a window's text needs in the font the window
// reports through WM_GETFONT, or in the default GUI font when it reports
// none, and replies with them.
#include <windows.h>

#include <string>

#include "tools/uidriver/text_size.h"

namespace {

// Native buttons and static texts show "&x" as an underlined x; our own
// controls draw their captions as written.
UINT PrefixFormat(HWND hwnd) {
  wchar_t className[64] = L"";
  GetClassNameW(hwnd, className, 64);
  const bool button = lstrcmpiW(className, L"Button") == 0;
  const bool label = lstrcmpiW(className, L"Static") == 0 && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOPREFIX);
  return button || label ? 0 : DT_NOPREFIX;
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Laid out as a caption is drawn: its own line breaks kept; wrapped at word
// breaks when wrapWidth is given, where a word wider than that widens the
// answer rather than being broken.
textsize::TextSize Measure(HWND hwnd, int wrapWidth) {
  const auto own = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  const std::wstring text = TextOf(hwnd);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, own ? own : GetStockObject(DEFAULT_GUI_FONT));
  RECT bounds{0, 0, wrapWidth, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
            DT_CALCRECT | PrefixFormat(hwnd) | (wrapWidth > 0 ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top, own != nullptr};
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MeasureTextHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && InSendMessage() && call->message == RegisterWindowMessageW(textsize::kRequest))
    ReplyMessage(textsize::Encode(Measure(call->hwnd, static_cast<int>(call->wParam))));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
