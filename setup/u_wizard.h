// The decisions of the setup wizard, apart from its window: which buttons a
// choice of installation type allows, what entering the selection page shows
// for what is installed, how the classroom box and edit are read, and the
// work of Finish. Portable, so the rules are tested without Windows.
#pragma once
#include <functional>
#include <optional>
#include <string>

// The three radio buttons of the selection page (none can be selected when
// the selected one was disabled by a language switch's designed state).
enum class SetupChoice { None, InstallStudent, InstallTeacher, Uninstall };

// What a choice allows, applied on every click and on entering the page.
struct ChoiceRuleResult {
  bool ClassroomVisible;
  bool NextEnabled;
  bool FinishEnabled;
};
ChoiceRuleResult ChoiceRule(SetupChoice choice, bool uninstallEnabled);

// What entering the selection page does for what is installed and for a
// package without the teacher console beside setup.
enum class InstalledKind { None, Teacher, Student };
struct SelectionEntry {
  std::optional<SetupChoice> Select;  // the radio to select, if any
  bool DisableUninstall = false;
  bool DisableInstall = false;                 // both installation choices
  InstalledKind Status = InstalledKind::None;  // None: the status box is hidden
};
SelectionEntry SelectionEntryFor(bool teacherInstalled, bool studentInstalled, bool packagePresent);

// The edit's text read as a decimal integer; 0 when it is not one.
int ClassroomFromText(const std::wstring& text);
// The stored classroom shown in the box and the edit.
bool ClassroomTicked(long long stored);
std::wstring ClassroomEditText(long long stored);
// Next refuses a ticked box whose number is not a classroom (1 to 99).
bool ClassroomRejected(bool ticked, const std::wstring& text);
// The number Finish installs with: the edit's when ticked, else 0.
int ClassroomForFinish(bool ticked, const std::wstring& text);

// The language the language page selects at first, as an LCID: Czech
// (1029) when the system's default language is Czech, else English (1033).
unsigned LanguagePageChoice(unsigned short systemDefaultLanguage);

// The student's state after the computer starts, as stored in "CDefault".
int DefaultStateNumber(bool lockedSelected, bool unlockedFirewallSelected);

// What Finish calls. Each detection call also points the routines at the
// folder of the program registered at that moment, so they are asked again
// right before the routine that needs them.
struct SetupRoutines {
  std::function<bool()> TeacherInstalled, StudentInstalled;
  std::function<bool()> UninstallTeacher, UninstallStudent;
  std::function<bool(int classroom)> InstallTeacher;
  std::function<bool(int classroom, int defaultState)> InstallStudent;
  std::function<void(bool student)> ShowInstallCompleted;
  std::function<void()> ShowUninstallCompleted;
};
// Installing one kind over the other uninstalls the other first and stops
// when that fails; a failed routine leaves the wizard as it was. Nothing to
// do: no choice, or an uninstallation with nothing installed.
enum class FinishOutcome { Completed, Failed, NothingToDo };
FinishOutcome RunSelectedAction(SetupChoice choice, int classroom, int defaultState, const SetupRoutines& routines);
