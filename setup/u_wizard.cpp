#include "setup/u_wizard.h"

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

int ClassroomFromText(const std::wstring& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == text.size()) return 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return 0;
    value = value * 10 + (text[i] - L'0');
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 0;
  return static_cast<int>(value);
}

bool ClassroomTicked(long long stored) { return stored > 0; }

std::wstring ClassroomEditText(long long stored) { return ClassroomTicked(stored) ? std::to_wstring(stored) : L"1"; }

bool ClassroomRejected(bool ticked, const std::wstring& text) {
  if (!ticked) return false;
  const int number = ClassroomFromText(text);
  return number < 1 || number > 99;
}

int ClassroomForFinish(bool ticked, const std::wstring& text) { return ticked ? ClassroomFromText(text) : 0; }

int DefaultStateNumber(bool lockedSelected, bool unlockedFirewallSelected) {
  if (lockedSelected) return 2;
  if (unlockedFirewallSelected) return 1;
  return 0;
}

void RunSelectedAction(SetupChoice choice, int classroom, int defaultState, const SetupRoutines& routines) {
  switch (choice) {
    case SetupChoice::InstallTeacher:
      if (routines.StudentInstalled() && !routines.UninstallStudent()) return;
      if (routines.InstallTeacher(classroom)) routines.ShowInstallCompleted(false);
      return;
    case SetupChoice::InstallStudent:
      if (routines.TeacherInstalled() && !routines.UninstallTeacher()) return;
      if (routines.InstallStudent(classroom, defaultState)) routines.ShowInstallCompleted(true);
      return;
    case SetupChoice::Uninstall:
      if (routines.TeacherInstalled()) {
        if (routines.UninstallTeacher()) routines.ShowUninstallCompleted();
      } else if (routines.StudentInstalled()) {
        if (routines.UninstallStudent()) routines.ShowUninstallCompleted();
      }
      return;
    case SetupChoice::None:
      return;
  }
}
