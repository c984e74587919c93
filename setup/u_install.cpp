/*
 * Carries out an installation of either kind and keeps the global state that the wizard and a
 * silent run share. InitializeInstallState fills the folders from where setup runs, and Detect may
 * then move InstallFolder to an existing installation. InstallTeacher and InstallStudent copy
 * files, create the files the program writes, and write the settings and autostart values. They
 * then add shortcuts or run the agent's firewall program, open the firewall, save the language and
 * leave a copy of setup with its uninstall entry. A failed copy, written file or registry write
 * ends a routine with false. Later steps pass over their failures, and the routine still returns
 * true.
 */
#include "setup/u_install.h"

#include <optional>

#include "gui/application.h"
#include "gui/controls.h"
#include "setup/tqlink.h"
#include "setup/tqservice.h"
#include "setup/tqwinnt.h"
#include "setup/tqwpfapi.h"
#include "setup/u_commandline.h"
#include "setup/u_messages.h"
#include "setup/u_setuplog.h"
#include "setup/u_strings.h"
#include "shared/tqformat.h"
#include "shared/tqlang.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "shared/tqutils_win.h"
#include "shared/u_shared.h"

std::wstring SourceFolder;
std::wstring PackageVersion;
std::wstring InstalledVersion;
std::wstring InstallFolder;
std::wstring SetupFolder;
std::wstring StartMenuFolder;
std::wstring DesktopFolder;
LCID SetupLanguage = 0;
std::wstring Publisher;
AdministratorCheckFunction AdministratorCheck = IsUserAdministrator;

const wchar_t kSettingsKey[] = L"\\Software\\Brackwell\\Velmora";
const wchar_t kRunKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

namespace {

// One and a half seconds; setup carries on after it whether the service has stopped or not.
constexpr DWORD kServiceStopLimitMs = 1500;
// The access both registry keys are created with: reading and setting values only.
constexpr REGSAM kQuerySet = KEY_QUERY_VALUE | KEY_SET_VALUE;

// None gives an empty mask, which the student's firewall program gets.
DWORD MaskOf(EveryoneRights rights) {
  switch (rights) {
    case EveryoneRights::ReadExecute:
      return GENERIC_READ | GENERIC_EXECUTE;
    case EveryoneRights::Read:
      return GENERIC_READ;
    case EveryoneRights::ReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case EveryoneRights::None:
      break;
  }
  return 0;
}

// Administrators keep full control of what setup puts on the disk; the
// results are not looked at, as a file without its list still works.
void SetInstalledFileRights(const std::wstring& path, EveryoneRights rights) {
  ResetFileDacl(path);
  GrantFileAccess(path, AdministratorsSid(), GENERIC_ALL);
  GrantFileAccess(path, EveryoneSid(), MaskOf(rights));
}

// A missing key or "Install" value, or a path naming the other kind's program, means not
// installed; the name comparison is exact, so a name differing only in letter case does not match.
bool Detect(const wchar_t* programName) {
  std::optional<std::wstring> path;
  if (auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ)) path = key->ReadString(L"Install");
  if (!path || FileNamePart(*path) != programName) return false;
  // The trailing backslash lets file names be appended straight to InstallFolder.
  InstallFolder = WithTrailingBackslash(FolderPart(*path));
  InstalledVersion = GetFileVersionText(*path);
  if (InstalledVersion.empty()) InstalledVersion = L"?.?.?.?";
  return true;
}

// Stops at the first failure; files copied before it stay in the folder.
bool CopyFiles(const std::vector<InstalledFile>& files, const std::wstring& folder) {
  for (const auto& file : files)
    if (!CopyFileWithRights(file.Name, folder, file.Rights)) return false;
  return true;
}

// Names are relative to InstallFolder; the first failure ends the loop.
bool CreateWrittenFiles(const std::vector<std::wstring>& names) {
  for (const auto& name : names)
    if (!CreateFileWithRights(InstallFolder + name, EveryoneRights::ReadWrite)) return false;
  return true;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// "Install", "Classroom" (and the student's "CDefault"), then the autostart
// value; a failure is reported and ends the installation.
bool WriteInstallRegistry(const std::wstring& program, int classroom, std::optional<int> defaultState) {
  LogStep(kStrStepRegistry);
  bool written = false;
  // The && chain stops at the first failed write, and CDefault is skipped when no state is given,
  // as in the teacher's call.
  if (auto settings = RegistryKey::Create(HKEY_LOCAL_MACHINE, kSettingsKey, kQuerySet)) {
    written = settings->WriteString(L"Install", program) && settings->WriteInteger(L"Classroom", classroom) &&
              (!defaultState || settings->WriteInteger(L"CDefault", *defaultState));
  }
  if (written) {
    auto run = RegistryKey::Create(HKEY_LOCAL_MACHINE, kRunKey, kQuerySet);
    // The quotes keep a program path with spaces as one command.
    written = run && run->WriteString(kProductName, Quoted(program));
  }
  if (!written) ReportRegistryError();
  return written;
}

void CreateShortcuts(const std::wstring& program) {
  for (const std::wstring& folder : {StartMenuFolder, DesktopFolder}) {
    LogStep(kStrStepShortcut, {folder + kShortcutName});
    // The result is not looked at, so a missing shortcut does not fail the installation.
    CreateShortcut(program, L"", L"", folder + kShortcutName, L"", program, 0);
  }
}

void AllowThroughFirewall(const std::wstring& program) {
  LogStep(kStrStepFirewallAdd, {program});
  AddFirewallException(program, kProductName);
}

// The copy of setup that the uninstall entry starts. Its failures are shown
// but do not undo the installation.
void InstallSetupCopy(const std::wstring& program) {
  // The folder's result is not looked at; a missing folder shows up as a copy error, and then no
  // uninstall entry is written.
  CreateSharedFolder(SetupFolder, EveryoneRights::ReadExecute);
  if (!CopyFiles(kSetupFiles, SetupFolder)) return;
  LogStep(kStrStepUninstallEntry);
  const std::wstring setupProgram = SetupFolder + kSetupProgram;
  WriteUninstallEntry(kProductName, program, PackageVersion, setupProgram, QuietUninstallCommand(setupProgram),
                      Publisher);
  // An uninstallation earlier in this Windows session scheduled these for
  // deletion at the next start; the new copy must stay.
  for (const auto& file : kSetupFiles) CancelDeleteAtReboot(SetupFolder + file.Name);
  CancelDeleteAtReboot(WithoutTrailingBackslash(SetupFolder));
}

}  // namespace

void InitializeInstallState() {
  // Deployment tools start setup from a share with a current folder of
  // their own: the package is wherever setup itself is.
  SourceFolder = FolderPart(ProgramFileName());
  // The teacher console beside setup gives the version the uninstall entry carries.
  PackageVersion = GetFileVersionText(SourceFolder + kTeacherProgram);
  InstallFolder = GetSystemDriveFolder() + kProductName + L"\\";
  SetupFolder = GetWindowsFolder() + kProductName + L"\\";
  StartMenuFolder = GetCommonStartMenuFolder();
  DesktopFolder = GetCommonDesktopFolder();
}

bool TeacherInstalled() { return Detect(kTeacherProgram); }
bool StudentInstalled() { return Detect(kStudentProgram); }

void StopAgentService() {
  LogStep(kStrStepStopService, {kProductName});
  StopServiceAndWait(kProductName, kServiceStopLimitMs);
}

void RunFirewallProgram(const wchar_t* arguments) {
  // The path is not quoted: the agent's firewall program is started so.
  const std::wstring commandLine = InstallFolder + kFirewallProgram + arguments;
  LogStep(kStrStepRun, {commandLine});
  RunProcess(commandLine, true);
}

bool CopyFileWithRights(const std::wstring& fileName, const std::wstring& folder, EveryoneRights rights) {
  const std::wstring source = SourceFolder + fileName;
  const std::wstring target = folder + fileName;
  LogStep(kStrStepCopy, {source, target});
  // FALSE lets an existing file be overwritten; rights are set only after a successful copy.
  if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
    ReportDiskError(FileDrive(folder));
    return false;
  }
  SetInstalledFileRights(target, rights);
  return true;
}

bool CreateFileWithRights(const std::wstring& path, EveryoneRights rights) {
  LogStep(kStrStepWritable, {path});
  // An existing file is kept with its contents; only its rights are set again.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // CREATE_NEW fails rather than truncate if the file appeared since the check.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      ReportDiskError(FileDrive(path));
      return false;
    }
    CloseHandle(file);
  }
  SetInstalledFileRights(path, rights);
  return true;
}

bool CreateSharedFolder(const std::wstring& folder, EveryoneRights rights) {
  LogStep(kStrStepFolder, {folder});
  // Every missing parent first, from the root down.
  for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Users must not be able to put files into a folder from which programs
  // start, some with administrator rights; what a program writes while it
  // runs is created here beforehand.
  return SetProgramFolderAccess(folder, MaskOf(rights));
}

bool SaveProgramLanguage(LCID language, const std::wstring& programPath) {
  LogStep(kStrStepLanguage, {programPath});
  // Any exception from SaveLanguageFor becomes one registry error box; the routines do not look at
  // the result.
  try {
    SaveLanguageFor(language, HKEY_LOCAL_MACHINE, programPath);
    return true;
  } catch (...) {
    ReportRegistryError();
    return false;
  }
}

bool InstallTeacher(int classroom) {
  // Port is set first, as InstallCompletedText shows it.
  Port = ClassroomPort(classroom);
  const std::wstring program = InstallFolder + kTeacherProgram;
  {
    // The hourglass lasts only while the folder and files are prepared; its scope ends before the
    // registry step.
    gui::WaitCursor hourglass;
    CreateSharedFolder(InstallFolder, EveryoneRights::ReadExecute);
    if (!CopyFiles(kTeacherFiles, InstallFolder) || !CreateWrittenFiles(TeacherWrittenFiles())) return false;
  }
  if (!WriteInstallRegistry(program, classroom, std::nullopt)) return false;
  CreateShortcuts(program);
  AllowThroughFirewall(program);
  SaveProgramLanguage(SetupLanguage, program);
  InstallSetupCopy(program);
  return true;
}

bool InstallStudent(int classroom, int defaultState) {
  Port = ClassroomPort(classroom);
  const std::wstring program = InstallFolder + kStudentProgram;
  {
    gui::WaitCursor hourglass;
    // The service is stopped before anything of the old agent is touched.
    StopAgentService();
    // The old agent's firewall side goes before its files are replaced.
    RunFirewallProgram(L" /uninstall /silent");
    CreateSharedFolder(InstallFolder, EveryoneRights::ReadExecute);
    if (!CopyFiles(kStudentFiles, InstallFolder) || !CreateWrittenFiles(StudentWrittenFiles())) return false;
  }
  if (!WriteInstallRegistry(program, classroom, defaultState)) return false;
  // The new firewall program runs only once its files and the registry values are in place.
  RunFirewallProgram(L" /install /silent");
  AllowThroughFirewall(program);
  SaveProgramLanguage(SetupLanguage, program);
  InstallSetupCopy(program);
  return true;
}

std::wstring InstallCompletedText(bool student) {
  // The port goes into the message's placeholder; the student's text adds the account note.
  std::wstring text = FormatText(ResString(kStrInstallCompleted), {std::to_wstring(Port)});
  if (student) text += ResString(kStrNonAdministratorAccount);
  return text;
}

void ShowInstallCompleted(bool student) {
  // Yes is the default button; when messages are logged instead AskYesNo returns false, so a
  // silent run never restarts. Setup ends either way.
  if (AskYesNo(InstallCompletedText(student) + ResString(kStrAskReboot), true)) RebootWindows(false);
  gui::Application::Terminate();
}
