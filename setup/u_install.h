// Installing the teacher console or the student agent on this computer:
// the installation state, detection of what is installed, the two routines
// and their common steps, the installed copy of setup with its uninstall
// entry, and the completion message. Main thread only; every routine
// reports its own failures with setup's message boxes.
#pragma once
#include <windows.h>

#include <string>

#include "setup/u_layout.h"

// The installation state, computed by InitializeInstallState before the
// wizard exists. InstallFolder and InstalledVersion change with detection.
extern std::wstring SourceFolder;      // the running setup's own folder, which holds the files to install
extern std::wstring PackageVersion;    // of the teacher console beside setup; empty without one
extern std::wstring InstalledVersion;  // "?.?.?.?" when the installed program has none
extern std::wstring InstallFolder;     // such as C:\Velmora\ .
extern std::wstring SetupFolder;       // such as C:\Windows\Velmora\ .
extern std::wstring StartMenuFolder;   // all users'; empty when the system names none
extern std::wstring DesktopFolder;     // likewise
// The wizard's interface language, which the installed program gets too:
// 1029 Czech, 1033 English, 0 before one is chosen.
extern LCID SetupLanguage;
// The maker's web address that the wizard shows; the uninstall entry's publisher.
extern std::wstring Publisher;

void InitializeInstallState();

// Whether setup may install or uninstall at all, asked before anything else;
// tests of the refusal point it elsewhere, as no test can take Wine's
// administrator rights away.
using AdministratorCheckFunction = bool (*)();
extern AdministratorCheckFunction AdministratorCheck;

// Whether "Install" in the settings names that kind's program; when it does,
// InstallFolder and InstalledVersion follow it.
bool TeacherInstalled();
bool StudentInstalled();

// True when the program's files and registry values are in place.
bool InstallTeacher(int classroom);
bool InstallStudent(int classroom, int defaultState);
// The final message with the classroom port; offers a restart, then ends setup.
void ShowInstallCompleted(bool student);
// That message without the question.
std::wstring InstallCompletedText(bool student);

// The agent's service stopped (or given up on after its time limit), and
// its firewall program run with these arguments and waited for; both
// before its files are replaced or removed.
void StopAgentService();
void RunFirewallProgram(const wchar_t* arguments);

// The steps both routines use. Each reports its own failure.
bool CopyFileWithRights(const std::wstring& fileName, const std::wstring& folder, EveryoneRights rights);
bool CreateFileWithRights(const std::wstring& path, EveryoneRights rights);
bool CreateSharedFolder(const std::wstring& folder, EveryoneRights rights);
bool SaveProgramLanguage(LCID language, const std::wstring& programPath);

// The settings key and the autostart key, both under HKEY_LOCAL_MACHINE.
extern const wchar_t kSettingsKey[];
extern const wchar_t kRunKey[];
