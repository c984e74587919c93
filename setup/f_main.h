// The setup wizard's window: language, installation type, licence and the
// student's default state, one page at a time, with Back, Next, Finish and
// Exit. The decisions are in u_wizard; the work of Finish in u_install and
// u_uninstall.
#pragma once
#include <windows.h>

#include "gui/form.h"
#include "gui/inputs.h"
#include "setup/u_wizard.h"

class TFMain : public gui::Form {
 public:
  TFMain();

  void ResetFormSize();
  void ShowPage(const std::wstring& title, gui::Panel* page);
  gui::Panel* CurrentPage() const;
  void ShowLanguagePage();
  void ShowSelectionPage();
  void ShowLicensePage();
  void ShowDefaultPage();
  void SwitchLanguage(LCID lcid);
  void RunSelectedAction();

 private:
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void BindHandlers();
  void BBackClick();
  void BNextClick();
  void RBSelectClick();
  void CBClassroomClick();
  void RBAgreeClick();
  SetupChoice SelectedChoice() const;
  void Select(SetupChoice choice);

  template <class T>
  T& C(const wchar_t* name) const {
    return Get<T>(name);
  }
  bool firstShow_ = true;
};

extern TFMain* FMain;
