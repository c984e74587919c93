// Message boxes and the input dialog, whose captions and button texts come
// from our string table, so they follow the interface language.
#pragma once
#include <windows.h>

#include <string>

namespace gui {

// Identifiers of the framework's own texts in every program's string table.
enum GuiString {
  kStrCaptionError = 64800,
  kStrCaptionConfirm = 64801,
  kStrCaptionInformation = 64802,
  kStrButtonOK = 64810,
  kStrButtonCancel = 64811,
  kStrButtonYes = 64812,
  kStrButtonNo = 64813,
};

struct MessageBoxOptions {
  std::wstring Text;
  std::wstring Caption;
  UINT Icon = MB_ICONSTOP;  // MB_ICONSTOP, MB_ICONQUESTION, MB_ICONINFORMATION ...
  UINT Buttons = MB_OK;     // MB_OK or MB_YESNO
  bool SecondButtonDefault = false;
  bool TopMost = false;
  HWND Owner = nullptr;  // nullptr: the active window of this thread
};

// Shows a modal box. The thread's top-most windows are made non-top-most
// while it is open, so the box is never hidden behind them, and restored
// after. Returns the button pressed (IDOK, IDYES, IDNO).
int ShowMessageBox(const MessageBoxOptions& options);

// The modal input dialog: the prompt above an edit field that holds value,
// and OK and Cancel from the string table. On OK value takes the text as
// typed and the result is true; on Cancel (or Escape, or the close box)
// value is left alone.
bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value);

}  // namespace gui
