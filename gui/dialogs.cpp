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
  if (owner)
    flags |= MB_APPLMODAL;
  else
    flags |= MB_TASKMODAL;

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

namespace {

// A dialog template built in memory: the dialog manager then gives the input
// dialog the platform's keyboard handling (Tab, Enter, Escape) for free.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& caption, short width, short height) {
    Align(2);
    Put(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Put(0);  // extended style
    countAt_ = words_.size();
    words_.push_back(0);  // item count
    for (short v : {short(0), short(0), width, height}) words_.push_back(static_cast<WORD>(v));
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    Text(caption);
    words_.push_back(8);  // point size
    Text(L"MS Shell Dlg");
  }

  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const std::wstring& text) {
    Align(2);
    Put(style | WS_CHILD | WS_VISIBLE);
    Put(0);
    for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
    words_.push_back(id);
    words_.push_back(0xFFFF);
    words_.push_back(classAtom);
    Text(text);
    words_.push_back(0);  // no creation data
    ++words_[countAt_];
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Align(size_t words) {
    while (words_.size() % words) words_.push_back(0);
  }
  void Put(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void Text(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }
  // Kept in DWORDs' worth of WORDs from a DWORD-aligned start.
  std::vector<WORD> words_;
  size_t countAt_ = 0;
};

constexpr WORD kButtonAtom = 0x0080, kEditAtom = 0x0081, kStaticAtom = 0x0082;
// The prompt has the id message boxes give their text, so tools that read
// dialogs find it in the same place.
constexpr int kEditId = 100, kPromptId = 0xFFFF;

struct InputState {
  std::wstring* Value;
};

INT_PTR CALLBACK InputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* state = reinterpret_cast<InputState*>(lParam);
      SetDlgItemTextW(dialog, kEditId, state->Value->c_str());
      HWND edit = GetDlgItem(dialog, kEditId);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* state = reinterpret_cast<InputState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND edit = GetDlgItem(dialog, kEditId);
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        *state->Value = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) {
  // Dialog units of an 8 point dialog font: wide enough for an address.
  DialogTemplate dialog(caption, 220, 64);
  dialog.Item(SS_LEFT | SS_NOPREFIX, 8, 8, 204, 9, kPromptId, kStaticAtom, prompt);
  dialog.Item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 20, 204, 13, kEditId, kEditAtom, L"");
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 56, 42, 50, 14, IDOK, kButtonAtom, ResString(kStrButtonOK));
  dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, 114, 42, 50, 14, IDCANCEL, kButtonAtom, ResString(kStrButtonCancel));
  InputState state{&value};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), GetActiveWindow(),
                                                 InputDialogProc, reinterpret_cast<LPARAM>(&state));
  return result == IDOK;
}

}  // namespace gui
