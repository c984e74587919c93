/*
 * Runs the setup wizard window. The constructor binds the create, show and close-query events, and
 * the controls' handlers are bound once in FormCreate. Back and Next move through the four panels
 * of kPages: language, selection, licence and default state. The wizard's position is nothing more
 * than which panel is visible, as CurrentPage reads it. Choosing a language reloads the window's
 * texts and goes straight on to the selection page. Finish passes the chosen action, the classroom
 * number and the default-state number to the free function RunSelectedAction.
 */
#include "setup/f_main.h"

#include <vector>

#include "gui/application.h"
#include "gui/reinit_forms.h"
#include "setup/u_install.h"
#include "setup/u_messages.h"
#include "setup/u_strings.h"
#include "setup/u_uninstall.h"
#include "shared/tqformat.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "shared/tqutils_win.h"

// Set by the entry point only while the wizard's message loop runs; it is null before and after.
TFMain* FMain = nullptr;

namespace {

constexpr LCID kEnglish = 1033;
constexpr LCID kCzech = 1029;
constexpr int kClientWidth = 424;
constexpr int kClientHeight = 320;
// The pages in wizard order; ShowPage and CurrentPage only look at these panels, so a panel left
// out here is never hidden or found.
const wchar_t* const kPages[] = {L"PLanguage", L"PSelect", L"PLicense", L"PDefault"};

// A resource of the program file itself, whatever the language module.
std::vector<char> ProgramResourceData(const wchar_t* name) {
  HMODULE program = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(program, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = info ? LoadResource(program, info) : nullptr;
  const auto* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  // A resource that is not found, loaded or locked gives an empty vector, which ShowLicensePage
  // treats as no licence text.
  if (!bytes) return {};
  return std::vector<char>(bytes, bytes + SizeofResource(program, info));
}

// The stored classroom number; 0 when the key or value is missing or unreadable.
long long StoredClassroom() {
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ);
  if (!key) return 0;
  return key->ReadInteger(L"Classroom").value_or(0);
}

}  // namespace

TFMain::TFMain() : gui::Form(L"TFMain") {
  OnCreate = [this] { FormCreate(); };
  OnShow = [this] { FormShow(); };
  OnCloseQuery = [this] { return FormCloseQuery(); };
}

void TFMain::FormCreate() {
  ResetFormSize();
  BindHandlers();
  // SetupLanguage changes only when the choice for the system language is Czech; otherwise it
  // keeps the value it already had.
  if (LanguagePageChoice(GetSystemDefaultLangID()) == kCzech) SetupLanguage = kCzech;
}

// Handlers stay bound when a language switch re-reads the window.
void TFMain::BindHandlers() {
  C<gui::Button>(L"BExit").OnClick = [this] { Close(); };
  C<gui::Button>(L"BBack").OnClick = [this] { BBackClick(); };
  C<gui::Button>(L"BNext").OnClick = [this] { BNextClick(); };
  C<gui::Button>(L"BFinish").OnClick = [this] { RunSelectedAction(); };
  // Clicking a flag only checks its radio button, because Next reads the radio buttons and not the
  // images.
  C<gui::Image>(L"IEnglish").OnClick = [this] { C<gui::RadioButton>(L"RBEnglish").SetChecked(true); };
  C<gui::Image>(L"ICzech").OnClick = [this] { C<gui::RadioButton>(L"RBCzech").SetChecked(true); };
  // All three choices share RBSelectClick, which recomputes everything from whichever button is
  // checked.
  for (const wchar_t* radio : {L"RBInstallClient", L"RBInstallServer", L"RBUninstall"})
    C<gui::RadioButton>(radio).OnClick = [this] { RBSelectClick(); };
  C<gui::CheckBox>(L"CBClassroom").OnClick = [this] { CBClassroomClick(); };
  for (const wchar_t* radio : {L"RBAgree", L"RBDoNotAgree"})
    C<gui::RadioButton>(radio).OnClick = [this] { RBAgreeClick(); };
  auto& web = C<gui::Label>(L"STWeb");
  // The label is captured by reference, so it must outlive the handler; the link opened is the
  // caption at click time, which a language switch may have changed.
  web.OnClick = [&web] { ShellOpen(web.Caption()); };
}

void TFMain::FormShow() {
  // Read on every show, so Publisher follows the caption of the language module in use.
  Publisher = C<gui::Label>(L"STWeb").Caption();
  if (!PackageVersion.empty())
    SetCaption(FormatText(ResString(kStrCaptionWithVersion), {gui::Application::Title(), PackageVersion}));
  // Only the first show opens the language page; later shows, such as the one inside
  // SwitchLanguage, leave the current page alone.
  if (firstShow_) {
    firstShow_ = false;
    ShowLanguagePage();
  }
}

bool TFMain::FormCloseQuery() { return AskYesNo(ResString(kStrAskTerminate), false); }

void TFMain::ResetFormSize() {
  SetClientSize(kClientWidth, kClientHeight);
  // Clearing the title here means no title in the old language stays up until ShowPage sets the
  // new one.
  C<gui::Label>(L"LLabel").SetCaption(L"");
}

void TFMain::ShowPage(const std::wstring& title, gui::Panel* page) {
  C<gui::Label>(L"LLabel").SetCaption(title);
  for (const wchar_t* name : kPages) {
    auto& panel = C<gui::Panel>(name);
    // Exactly one listed panel ends up visible; a page that is null or not in kPages hides them
    // all.
    panel.SetVisible(&panel == page);
  }
}

// The first visible panel in kPages order wins; when none is visible the result is null, and then
// Back and Next do nothing.
gui::Panel* TFMain::CurrentPage() const {
  for (const wchar_t* name : kPages) {
    auto& panel = C<gui::Panel>(name);
    if (panel.Visible()) return &panel;
  }
  return nullptr;
}

void TFMain::ShowLanguagePage() {
  if (SetupLanguage == kCzech) C<gui::RadioButton>(L"RBCzech").SetChecked(true);
  C<gui::Button>(L"BBack").SetEnabled(false);
  C<gui::Button>(L"BNext").SetEnabled(true);
  C<gui::Button>(L"BFinish").SetEnabled(false);
  ShowPage(ResString(kStrTitleLanguage), &C<gui::Panel>(L"PLanguage"));
}

void TFMain::SwitchLanguage(LCID lcid) {
  // The window is hidden while the module is applied and its size reset. SetupLanguage is set only
  // after this, and the selection page follows at once, so choosing a language also counts as
  // Next.
  Hide();
  gui::ApplyLanguage(lcid);
  ResetFormSize();
  Show();
  SetupLanguage = lcid;
  ShowSelectionPage();
}

void TFMain::ShowSelectionPage() {
  // The rights check runs on leaving the language page, not at start-up; a refusal ends the
  // application instead of showing the page.
  if (!AdministratorCheck()) {
    ShowError(ResString(kStrNotAdministrator));
    gui::Application::Terminate();
    return;
  }
  PostSetupNotice();

  // The classroom tick and field are reloaded from the registry each time this page opens, so
  // anything typed before going Back is overwritten; a missing value reads as 0.
  const long long classroom = StoredClassroom();
  C<gui::CheckBox>(L"CBClassroom").SetChecked(ClassroomTicked(classroom));
  C<gui::Edit>(L"EClassroom").SetText(ClassroomEditText(classroom));

  const bool teacher = TeacherInstalled();
  // A student installation is looked for only when no teacher installation is found, so at most
  // one of the two flags is true.
  const bool student = !teacher && StudentInstalled();
  const SelectionEntry entry = SelectionEntryFor(teacher, student, !PackageVersion.empty());
  // When the entry names no choice, whichever button was already checked stays checked.
  if (entry.Select) Select(*entry.Select);
  auto& status = C<gui::GroupBox>(L"GBStatus");
  if (entry.Status == InstalledKind::None) {
    status.SetVisible(false);
  } else {
    status.SetVisible(true);
    const int format = entry.Status == InstalledKind::Teacher ? kStrInstalledTeacher : kStrInstalledStudent;
    C<gui::Label>(L"LStatus").SetCaption(FormatText(ResString(format), {InstalledVersion}));
  }
  // These radio buttons are only ever disabled here; nothing in this file enables them again.
  if (entry.DisableUninstall) C<gui::RadioButton>(L"RBUninstall").SetEnabled(false);
  if (entry.DisableInstall) {
    C<gui::RadioButton>(L"RBInstallClient").SetEnabled(false);
    C<gui::RadioButton>(L"RBInstallServer").SetEnabled(false);
  }

  C<gui::Button>(L"BBack").SetEnabled(true);
  // RBSelectClick sets Next and Finish for the current choice, which also restores them when
  // coming back from the licence page.
  RBSelectClick();
  ShowPage(ResString(kStrTitleSelect), &C<gui::Panel>(L"PSelect"));
}

void TFMain::ShowLicensePage() {
  C<gui::Button>(L"BBack").SetEnabled(true);
  C<gui::Button>(L"BFinish").SetEnabled(false);
  // Each visit starts at "do not agree", and RBAgreeClick then disables Next, so agreement is
  // asked for again after going Back.
  C<gui::RadioButton>(L"RBDoNotAgree").SetChecked(true);
  RBAgreeClick();
  // The licence is a legal text: always the program file's own, never a
  // language module's.
  auto& license = C<gui::RichEdit>(L"RELicense");
  license.Clear();
  const std::vector<char> text = ProgramResourceData(SetupLanguage == kCzech ? L"LICENSE_CZ" : L"LICENSE_EN");
  // An empty resource leaves the box empty; text that fails to load as rich text is cleared.
  if (!text.empty() && !license.LoadRichText(text)) license.Clear();
  ShowPage(ResString(kStrTitleLicense), &C<gui::Panel>(L"PLicense"));
  // Focus is set after ShowPage because the licence panel is only visible from that point on.
  SetFocus(license.Handle());
}

void TFMain::ShowDefaultPage() {
  C<gui::Button>(L"BBack").SetEnabled(true);
  C<gui::Button>(L"BNext").SetEnabled(false);
  C<gui::Button>(L"BFinish").SetEnabled(true);
  // The default-state group is shown only for a student installation; otherwise RBUnlocked is
  // hidden, hence the visibility check below.
  C<gui::GroupBox>(L"GBDefault").SetVisible(SelectedChoice() == SetupChoice::InstallStudent);
  ShowPage(ResString(kStrTitleDefault), &C<gui::Panel>(L"PDefault"));
  auto& unlocked = C<gui::RadioButton>(L"RBUnlocked");
  // Focus moves only to a window that is both visible and enabled; otherwise it stays where it
  // was.
  if (IsWindowVisible(unlocked.Handle()) && IsWindowEnabled(unlocked.Handle())) SetFocus(unlocked.Handle());
}

void TFMain::BBackClick() {
  gui::Panel* page = CurrentPage();
  // Back does nothing on the language page, and going back from the selection page keeps the
  // language already applied.
  if (page == &C<gui::Panel>(L"PSelect"))
    ShowLanguagePage();
  else if (page == &C<gui::Panel>(L"PLicense"))
    ShowSelectionPage();
  else if (page == &C<gui::Panel>(L"PDefault"))
    ShowLicensePage();
}

void TFMain::BNextClick() {
  gui::Panel* page = CurrentPage();
  if (page == &C<gui::Panel>(L"PLanguage")) {
    // When neither language is checked, Next does nothing.
    if (C<gui::RadioButton>(L"RBEnglish").Checked())
      SwitchLanguage(kEnglish);
    else if (C<gui::RadioButton>(L"RBCzech").Checked())
      SwitchLanguage(kCzech);
  } else if (page == &C<gui::Panel>(L"PSelect")) {
    const SetupChoice choice = SelectedChoice();
    // Next has no effect unless one of the two installations is chosen.
    if (choice != SetupChoice::InstallStudent && choice != SetupChoice::InstallTeacher) return;
    // A rejected classroom keeps the wizard on this page after the error message.
    if (ClassroomRejected(C<gui::CheckBox>(L"CBClassroom").Checked(), C<gui::Edit>(L"EClassroom").Text())) {
      ShowError(ResString(kStrClassroomZero));
      return;
    }
    ShowLicensePage();
  } else if (page == &C<gui::Panel>(L"PLicense")) {
    // From the licence page, Next can only be clicked after agreeing, because RBAgreeClick enables
    // it only then.
    ShowDefaultPage();
  }
}

SetupChoice TFMain::SelectedChoice() const {
  // When more than one button reports checked, the first in this order wins; none checked gives
  // None.
  if (C<gui::RadioButton>(L"RBInstallClient").Checked()) return SetupChoice::InstallStudent;
  if (C<gui::RadioButton>(L"RBInstallServer").Checked()) return SetupChoice::InstallTeacher;
  if (C<gui::RadioButton>(L"RBUninstall").Checked()) return SetupChoice::Uninstall;
  return SetupChoice::None;
}

void TFMain::Select(SetupChoice choice) {
  // None falls through to the uninstall name, but that button is not checked for None.
  const wchar_t* name = choice == SetupChoice::InstallStudent   ? L"RBInstallClient"
                        : choice == SetupChoice::InstallTeacher ? L"RBInstallServer"
                                                                : L"RBUninstall";
  if (choice != SetupChoice::None) C<gui::RadioButton>(name).SetChecked(true);
}

void TFMain::RBSelectClick() {
  // The rule also gets whether uninstall is enabled, which ShowSelectionPage may have turned off.
  const ChoiceRuleResult rule = ChoiceRule(SelectedChoice(), C<gui::RadioButton>(L"RBUninstall").Enabled());
  C<gui::Panel>(L"PClassroom").SetVisible(rule.ClassroomVisible);
  C<gui::Button>(L"BNext").SetEnabled(rule.NextEnabled);
  C<gui::Button>(L"BFinish").SetEnabled(rule.FinishEnabled);
  // Called last so the classroom controls match the tick even when the classroom panel has just
  // changed visibility.
  CBClassroomClick();
}

void TFMain::CBClassroomClick() {
  const bool ticked = C<gui::CheckBox>(L"CBClassroom").Checked();
  for (const wchar_t* name : {L"LClassroom", L"LClassroom2", L"EClassroom"}) C<gui::Control>(name).SetEnabled(ticked);
  // A grey background while disabled and the window colour while enabled, so the field looks the
  // way it behaves.
  C<gui::Edit>(L"EClassroom").SetColor(GetSysColor(ticked ? COLOR_WINDOW : COLOR_BTNFACE));
}

void TFMain::RBAgreeClick() { C<gui::Button>(L"BNext").SetEnabled(C<gui::RadioButton>(L"RBAgree").Checked()); }

void TFMain::RunSelectedAction() {
  const bool ticked = C<gui::CheckBox>(L"CBClassroom").Checked();
  const int classroom = ClassroomForFinish(ticked, C<gui::Edit>(L"EClassroom").Text());
  // Both radio buttons are read even when the default-state group is hidden.
  const int defaultState =
      DefaultStateNumber(C<gui::RadioButton>(L"RBLocked").Checked(), C<gui::RadioButton>(L"RBUnlockedFW").Checked());
  ::RunSelectedAction(SelectedChoice(), classroom, defaultState, FinishRoutines());
}
