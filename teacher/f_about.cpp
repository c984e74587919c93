/*
 * Fills the about box's version line and its two link labels when the form is created, and shows
 * the box modally.
 */
#include "teacher/f_about.h"

#include "shared/tqutils_win.h"
#include "teacher/f_velmorateacher.h"

namespace {
constexpr wchar_t kWebAddress[] = L"https://velmora.brackwell.example";
constexpr wchar_t kEmailAddress[] = L"support@brackwell.example";
}  // namespace

TFAbout::TFAbout() : gui::Form(L"TFAbout") {
  OnCreate = [this] {
    auto& version = Get<gui::Label>(L"LVersion");
    version.SetCaption(version.Caption() + L" " + FullVersion);
    auto& web = Get<gui::Label>(L"LWWW");
    web.SetCaption(kWebAddress);
    web.OnClick = [&web] { ShellOpen(web.Caption()); };
    auto& email = Get<gui::Label>(L"LEmail");
    email.SetCaption(kEmailAddress);
    email.OnClick = [this, &email] {
      // The mail link opens a message whose subject is the caption of the name label.
      ShellOpen(L"mailto:" + email.Caption() + L"?subject=" + Get<gui::Label>(L"LName").Caption());
    };
  };
}

void ShowAbout() {
  TFAbout about;
  // Without a main window the box has no owner.
  about.Create(FVelmoraTeacher ? FVelmoraTeacher->Handle() : nullptr);
  about.ShowModal();
}
