#include "setup/u_uninstall.h"

#include <windows.h>

#include "gui/application.h"
#include "gui/controls.h"
#include "setup/tqwpfapi.h"
#include "setup/u_install.h"
#include "setup/u_messages.h"
#include "setup/u_setuplog.h"
#include "setup/u_strings.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "shared/tqutils_win.h"
#include "shared/u_shared.h"

namespace {

// The settings key with any subkeys; its parent stays.
bool DeleteSettings() {
  auto settings = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_ALL_ACCESS);
  if (!settings || RegDeleteTreeW(settings->Handle(), nullptr) != ERROR_SUCCESS) return false;
  settings.reset();
  return DeleteRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey);
}

void PostNoticeTo(const wchar_t* windowClass, std::uint32_t token, std::int32_t check) {
  if (HWND window = FindWindowW(windowClass, nullptr))
    PostMessageW(window, kSetupNoticeMessage, static_cast<WPARAM>(token), static_cast<LPARAM>(check));
}

// The autostart value first, then the settings with any subkeys. A value
// that is gone already counts as removed: it may have been deleted by hand,
// or by an earlier uninstallation that could not delete the settings, and
// such a computer must still be uninstallable. Every failure is reported.
bool RemoveInstallRegistry() {
  LogStep(kStrStepRemoveRegistry);
  auto run = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!run) {
    ReportRegistryError();
    return false;
  }
  const LSTATUS autostart = RegDeleteValueW(run->Handle(), kProductName);
  const bool removed = (autostart == ERROR_SUCCESS || autostart == ERROR_FILE_NOT_FOUND) && DeleteSettings();
  if (!removed) ReportRegistryError();
  return removed;
}

// The installed setup copy is running or may be: it goes at the next start
// of Windows, its files before their folder.
void DeleteSetupCopyAtReboot() {
  LogStep(kStrStepDeleteAtRestart, {SetupFolder});
  for (const auto& file : kSetupFiles) DeleteAtReboot(SetupFolder + file.Name);
  DeleteAtReboot(WithoutTrailingBackslash(SetupFolder));
}

// A file that cannot be deleted (a running program's) stays.
void DeleteInstalled(const std::wstring& path) {
  LogStep(kStrStepDelete, {path});
  DeleteFileForced(path);
}

void DeleteProgramFiles(const std::vector<InstalledFile>& copied, const std::vector<std::wstring>& written) {
  for (const auto& file : copied) DeleteInstalled(InstallFolder + file.Name);
  for (const auto& name : written) DeleteInstalled(InstallFolder + name);
}

void RemoveTraces(const std::wstring& program) {
  LogStep(kStrStepRemoveFolder, {InstallFolder});
  RemoveFolderForced(InstallFolder);
  LogStep(kStrStepRemoveUninstallEntry);
  DeleteUninstallEntry(kProductName);
  LogStep(kStrStepFirewallRemove, {program});
  RemoveFirewallExceptions(program);
  DeleteSetupCopyAtReboot();
}

}  // namespace

void PostSetupNotice() {
  const std::uint32_t token = NoticeToken(GetTickCount());
  const std::int32_t check = NoticeCheckValue(token);
  PostNoticeTo(L"TFVelmora", token, check);
  PostNoticeTo(L"TFVelmoraTeacher", token, check);
}

bool UninstallTeacher() {
  if (!RemoveInstallRegistry()) return false;
  gui::WaitCursor hourglass;
  DeleteInstalled(StartMenuFolder + kShortcutName);
  DeleteInstalled(DesktopFolder + kShortcutName);
  DeleteProgramFiles(kTeacherFiles, TeacherWrittenFiles());
  RemoveTraces(InstallFolder + kTeacherProgram);
  return true;
}

bool UninstallStudent() {
  if (!RemoveInstallRegistry()) return false;
  gui::WaitCursor hourglass;
  StopAgentService();
  RunFirewallProgram(L" /uninstall /silent");
  DeleteProgramFiles(kStudentFiles, StudentWrittenFiles());
  RemoveTraces(InstallFolder + kStudentProgram);
  return true;
}

void ShowUninstallCompleted() {
  ShowInformation(ResString(kStrUninstallCompleted));
  gui::Application::Terminate();
}

SetupRoutines FinishRoutines() {
  SetupRoutines routines;
  routines.TeacherInstalled = TeacherInstalled;
  routines.StudentInstalled = StudentInstalled;
  routines.UninstallTeacher = UninstallTeacher;
  routines.UninstallStudent = UninstallStudent;
  routines.InstallTeacher = InstallTeacher;
  routines.InstallStudent = InstallStudent;
  routines.ShowInstallCompleted = ShowInstallCompleted;
  routines.ShowUninstallCompleted = ShowUninstallCompleted;
  return routines;
}
