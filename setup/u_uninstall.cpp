#include "setup/u_uninstall.h"

#include <windows.h>

#include "gui/application.h"
#include "gui/controls.h"
#include "setup/tqservice.h"
#include "setup/tqwpfapi.h"
#include "setup/u_install.h"
#include "setup/u_messages.h"
#include "setup/u_strings.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "shared/tqutils_win.h"
#include "shared/u_shared.h"

namespace {

constexpr DWORD kServiceStopLimitMs = 1500;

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
  for (const auto& file : kSetupFiles) DeleteAtReboot(SetupFolder + file.Name);
  DeleteAtReboot(WithoutTrailingBackslash(SetupFolder));
}

void RemoveTraces(const std::wstring& program) {
  RemoveFolderForced(InstallFolder);
  DeleteUninstallEntry(kProductName);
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
  DeleteFileForced(StartMenuFolder + kShortcutName);
  DeleteFileForced(DesktopFolder + kShortcutName);
  for (const auto& file : kTeacherFiles) DeleteFileForced(InstallFolder + file.Name);
  for (const auto& name : TeacherWrittenFiles()) DeleteFileForced(InstallFolder + name);
  RemoveTraces(InstallFolder + kTeacherProgram);
  return true;
}

bool UninstallStudent() {
  if (!RemoveInstallRegistry()) return false;
  gui::WaitCursor hourglass;
  StopServiceAndWait(kProductName, kServiceStopLimitMs);
  RunProcess(InstallFolder + kFirewallProgram + L" /uninstall /silent", true);
  for (const auto& file : kStudentFiles) DeleteFileForced(InstallFolder + file.Name);
  for (const auto& name : StudentWrittenFiles()) DeleteFileForced(InstallFolder + name);
  RemoveTraces(InstallFolder + kStudentProgram);
  return true;
}

void ShowUninstallCompleted() {
  ShowInformation(ResString(kStrUninstallCompleted));
  gui::Application::Terminate();
}
