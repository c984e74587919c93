// The Windows half of tqutils: registry values, well-known folders, deleting
// files now or at the next boot, processes and the shell, privileges and
// ending the session, the Add/Remove Programs entry, version resources and
// whole text files. None of it talks to the user. Everything reports failure
// through its result (false or an empty text) except the two text-file
// operations, which raise EInOutError, and every handle is released before
// an operation returns. Registry paths start with one backslash and are
// taken in the 32-bit view (see tqregistry.h).
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/tqutils.h"

// Registry values.
std::wstring RegReadString(HKEY root, const std::wstring& path, const std::wstring& name);
std::wstring RegReadFolder(HKEY root, const std::wstring& path, const std::wstring& name);
// On success the list holds the strings; on failure it is left as it was.
bool RegReadMultiSz(HKEY root, const std::wstring& path, const std::wstring& name, std::vector<std::wstring>& list);
bool RegWriteMultiSz(HKEY root, const std::wstring& path, const std::wstring& name,
                     const std::vector<std::wstring>& list);

// Well-known folders, each with a trailing backslash (empty when unknown).
std::wstring GetWindowsFolder();
std::wstring GetSystemDriveFolder();  // such as C:\ .
std::wstring GetCommonStartMenuFolder();
std::wstring GetCommonDesktopFolder();

// Deleting now, and at the next boot through the system's boot-time list.
bool DeleteFileForced(const std::wstring& fileName);
bool RemoveFolderForced(const std::wstring& folder);  // only an empty folder
bool DeleteAtReboot(const std::wstring& path);
// Takes every pending deletion of exactly this path off the boot-time list.
bool CancelDeleteAtReboot(const std::wstring& path);

// Processes and the shell.
bool RunProcess(const std::wstring& commandLine, bool wait);  // true when the process was started
bool ShellOpen(const std::wstring& target);

// Privileges and ending the session.
bool SetPrivilege(const std::wstring& privilege, bool enable);
bool ExitWindowsPrivileged(UINT flags);
bool RebootWindows(bool force);
bool LogOffWindows(bool force);
// What ExitWindowsPrivileged calls to end the session; tests point it
// elsewhere so that they never log off or restart the machine they run on.
using ExitWindowsExFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
extern ExitWindowsExFunction ExitWindowsExCall;

// The Add/Remove Programs entry under HKEY_LOCAL_MACHINE.
// The quiet command is what deployment tools run to uninstall without a
// window.
bool WriteUninstallEntry(const std::wstring& entryName, const std::wstring& displayIcon,
                         const std::wstring& displayVersion, const std::wstring& uninstallCommand,
                         const std::wstring& quietUninstallCommand, const std::wstring& publisher);
bool DeleteUninstallEntry(const std::wstring& entryName);

// "major.minor.release.build" of the file's version resource; empty when
// there is none or the file cannot be read.
std::wstring GetFileVersionText(const std::wstring& fileName);

// Raised by the whole-file text operations when the file system fails them.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, DWORD errorCode);
  DWORD ErrorCode() const { return errorCode_; }

 private:
  DWORD errorCode_;
};

// Between the program's text and the system's ANSI code page, the code page
// of text files and of what the student agents write and read. A character
// the code page cannot hold becomes its default character ("?"), never a
// look-alike: see AnsiText.
std::string AnsiText(const std::wstring& text);
std::wstring TextFromAnsi(const std::string& bytes);

// Text files are bytes in the ANSI code page, without a byte-order mark;
// line breaks are written and read exactly as the text holds them.
void WriteTextFile(const std::wstring& fileName, const std::wstring& text, bool createFolders = false);
std::wstring ReadTextFile(const std::wstring& fileName);
