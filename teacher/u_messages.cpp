/*
 * Shows the console's two kinds of message box through the GUI library's options: an error with a
 * stop icon and OK, and a yes/no question whose answer is true only for Yes.
 */
#include "teacher/u_messages.h"

#include "gui/dialogs.h"
#include "shared/tqres.h"

void ShowError(const std::wstring& text) {
  gui::MessageBoxOptions box;
  box.Text = text;
  box.Caption = ResString(gui::kStrCaptionError);
  box.Icon = MB_ICONSTOP;
  box.Buttons = MB_OK;
  box.TopMost = true;
  gui::ShowMessageBox(box);
}

bool AskYesNo(const std::wstring& text, bool yesDefault) {
  gui::MessageBoxOptions box;
  box.Text = text;
  box.Caption = ResString(gui::kStrCaptionConfirm);
  box.Icon = MB_ICONQUESTION;
  box.Buttons = MB_YESNO;
  // With the second button, No, as the default, Enter answers No unless yesDefault is set.
  box.SecondButtonDefault = !yesDefault;
  box.TopMost = true;
  return gui::ShowMessageBox(box) == IDYES;
}
