/*
 * Holds the wizard's decisions as plain functions of their inputs: the buttons each choice allows,
 * the selection page's entry state, the reading and checking of the classroom number, the first
 * language and the stored default state. RunSelectedAction carries out Finish only through the
 * SetupRoutines callbacks.
 */
#include "setup/u_wizard.h"

// None allows nothing. For Uninstall, Finish is enabled only when uninstalling is enabled.
ChoiceRuleResult ChoiceRule(SetupChoice choice, bool uninstallEnabled) {
  switch (choice) {
    case SetupChoice::InstallStudent:
    case SetupChoice::InstallTeacher:
      return {true, true, false};
    case SetupChoice::Uninstall:
      return {false, false, uninstallEnabled};
    case SetupChoice::None:
      break;
  }
  return {false, false, false};
}

SelectionEntry SelectionEntryFor(bool teacherInstalled, bool studentInstalled, bool packagePresent) {
  SelectionEntry entry;
  if (teacherInstalled) {
    entry.Select = SetupChoice::InstallTeacher;
    entry.Status = InstalledKind::Teacher;
  } else if (studentInstalled) {
    entry.Select = SetupChoice::InstallStudent;
    entry.Status = InstalledKind::Student;
  } else {
    entry.DisableUninstall = true;
  }
  // The installed copy of setup has no programs beside it: it only uninstalls.
  if (!packagePresent) {
    entry.Select = SetupChoice::Uninstall;
    entry.DisableInstall = true;
  }
  return entry;
}

// Accepts one optional sign, then digits only. "", "+" and "12a" give 0, and "-2147483648" gives
// the smallest int.
int ClassroomFromText(const std::wstring& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == text.size()) return 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return 0;
    value = value * 10 + (text[i] - L'0');
    // The limit of 2147483648 keeps value small while still letting the negative minimum through;
    // after the sign is applied, the same positive value is rejected.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 0;
  return static_cast<int>(value);
}

bool ClassroomTicked(long long stored) { return stored > 0; }

// An unticked box still shows 1 in the edit.
std::wstring ClassroomEditText(long long stored) { return ClassroomTicked(stored) ? std::to_wstring(stored) : L"1"; }

bool ClassroomRejected(bool ticked, const std::wstring& text) {
  if (!ticked) return false;
  const int number = ClassroomFromText(text);
  return number < 1 || number > 99;
}

int ClassroomForFinish(bool ticked, const std::wstring& text) { return ticked ? ClassroomFromText(text) : 0; }

unsigned LanguagePageChoice(unsigned short systemDefaultLanguage) {
  constexpr unsigned kPrimaryCzech = 0x05;
  // Only the low byte is compared with the Czech primary language; the results are the LCIDs 1029
  // and 1033.
  return (systemDefaultLanguage & 0xFF) == kPrimaryCzech ? 1029 : 1033;
}

int DefaultStateNumber(bool lockedSelected, bool unlockedFirewallSelected) {
  if (lockedSelected) return 2;
  if (unlockedFirewallSelected) return 1;
  return 0;
}

FinishOutcome RunSelectedAction(SetupChoice choice, int classroom, int defaultState, const SetupRoutines& routines) {
  switch (choice) {
    case SetupChoice::InstallTeacher:
      if (routines.StudentInstalled() && !routines.UninstallStudent()) return FinishOutcome::Failed;
      if (!routines.InstallTeacher(classroom)) return FinishOutcome::Failed;
      routines.ShowInstallCompleted(false);
      return FinishOutcome::Completed;
    case SetupChoice::InstallStudent:
      if (routines.TeacherInstalled() && !routines.UninstallTeacher()) return FinishOutcome::Failed;
      if (!routines.InstallStudent(classroom, defaultState)) return FinishOutcome::Failed;
      routines.ShowInstallCompleted(true);
      return FinishOutcome::Completed;
    case SetupChoice::Uninstall: {
      // When both kinds are installed, only the teacher is removed.
      const bool teacher = routines.TeacherInstalled();
      if (!teacher && !routines.StudentInstalled()) return FinishOutcome::NothingToDo;
      if (!(teacher ? routines.UninstallTeacher() : routines.UninstallStudent())) return FinishOutcome::Failed;
      routines.ShowUninstallCompleted();
      return FinishOutcome::Completed;
    }
    case SetupChoice::None:
      break;
  }
  return FinishOutcome::NothingToDo;
}
