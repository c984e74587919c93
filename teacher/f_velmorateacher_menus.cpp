// The main window's popup menus: the control panel menu under its button,
// and the language menu, whose choice is stored for this user before the
// console starts again in the new language.
#include <windows.h>

#include "gui/menus.h"
#include "shared/tqlang.h"
#include "teacher/f_velmorateacher.h"

void TFVelmoraTeacher::CreateMenus() {
  Get<gui::Action>(L"AControlPanel").OnExecute = [this] { PopUnder(L"SBControlPanel", L"PMControlPanel"); };
  Get<gui::Action>(L"ALanguage").OnExecute = [this] { PopUnder(L"SBLanguage", L"PMLanguage"); };
  Get<gui::MenuItem>(L"English1").OnClick = [this] { SetLanguage(kLocaleEnglish); };
  Get<gui::MenuItem>(L"Czech1").OnClick = [this] { SetLanguage(kLocaleCzech); };
}

// The menu opens below the button, its right edge in line with the
// button's (the menus are right-aligned).
void TFVelmoraTeacher::PopUnder(const std::wstring& buttonName, const std::wstring& menuName) {
  const auto& button = Get<gui::SpeedButton>(buttonName);
  POINT at{button.Left() + button.Width(), button.Top() + button.Height()};
  ClientToScreen(Get<gui::Panel>(L"PControl").Handle(), &at);
  Get<gui::PopupMenu>(menuName).Popup(at.x, at.y);
}

void TFVelmoraTeacher::SetLanguage(LCID locale) {
  // A failure to store it raises before the restart: the standard error box
  // shows it and the console stays as it is.
  SaveLanguage(locale, HKEY_CURRENT_USER);
  RestartProgram();
}
