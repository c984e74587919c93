/*
 * Shows setup's message boxes. After LogMessagesInstead, each message is written to the log as
 * "caption: text" instead, for unattended runs. Every box goes through ShowBox, owned by the first
 * open form when there is one.
 */
#include "setup/u_messages.h"

#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/form.h"
#include "setup/u_setuplog.h"
#include "setup/u_strings.h"
#include "shared/tqformat.h"
#include "shared/tqres.h"

namespace {

bool g_logInstead = false;

int ShowBox(const std::wstring& text, int caption, UINT icon, UINT buttons, bool secondDefault) {
  if (g_logInstead) {
    LogLine(ResString(caption) + L": " + text);
    // AskYesNo compares with IDYES, so a logged question counts as No.
    return 0;  // no button was pressed
  }
  gui::MessageBoxOptions box;
  box.Text = text;
  box.Caption = ResString(caption);
  box.Icon = icon;
  box.Buttons = buttons;
  box.SecondButtonDefault = secondDefault;
  box.TopMost = false;
  const auto& forms = gui::Application::Forms();
  if (!forms.empty()) box.Owner = forms.front()->Handle();
  return gui::ShowMessageBox(box);
}

}  // namespace

void LogMessagesInstead() { g_logInstead = true; }

void ShowError(const std::wstring& text) { ShowBox(text, gui::kStrCaptionError, MB_ICONSTOP, MB_OK, false); }

void ShowInformation(const std::wstring& text) {
  ShowBox(text, gui::kStrCaptionInformation, MB_ICONINFORMATION, MB_OK, false);
}

bool AskYesNo(const std::wstring& text, bool yesDefault) {
  // No becomes the default button when yesDefault is false.
  return ShowBox(text, gui::kStrCaptionConfirm, MB_ICONQUESTION, MB_YESNO, !yesDefault) == IDYES;
}

void ReportRegistryError() { ShowError(ResString(kStrRegistryError)); }

void ReportDiskError(const std::wstring& drive) { ShowError(FormatText(ResString(kStrDiskError), {drive})); }
