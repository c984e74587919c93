// Where an installation puts what, and the path helpers setup decides with:
// the files of each kind with the rights everyone gets on them, and the
// pieces of a path (file name, folder, drive). Portable.
#pragma once
#include <string>
#include <vector>

// The rights the Everyone group gets on an installed file or folder; the
// Windows layer turns them into generic access masks.
enum class EveryoneRights { ReadExecute, Read, ReadWrite, None };

struct InstalledFile {
  const wchar_t* Name;
  EveryoneRights Rights;
};

extern const wchar_t kTeacherProgram[];   // velmorateacher.exe
extern const wchar_t kStudentProgram[];   // velmora.exe
extern const wchar_t kFirewallProgram[];  // velmorafw.exe
extern const wchar_t kSetupProgram[];     // setup.exe
extern const wchar_t kShortcutName[];     // Velmora.lnk
extern const wchar_t kProductName[];      // names the Run value, uninstall entry, firewall rules and service

// Copied from the folder setup runs in, in this order.
extern const std::vector<InstalledFile> kTeacherFiles;
extern const std::vector<InstalledFile> kStudentFiles;
extern const std::vector<InstalledFile> kSetupFiles;

// The files each kind's program writes while it runs, named after the
// program: created by setup when missing and writable for everyone (no user
// may create files in the program folder), never copied. The console's
// roster with the journal of its saves; the agent's log.
std::vector<std::wstring> TeacherWrittenFiles();
std::vector<std::wstring> StudentWrittenFiles();

// The text after the last "\", "/" or ":".
std::wstring FileNamePart(const std::wstring& path);
// Everything up to and including that delimiter; empty when there is none.
std::wstring FolderPart(const std::wstring& path);
// "C:" of "C:\Velmora\", "\\server\share" of a network path; else empty.
std::wstring FileDrive(const std::wstring& path);
// The name with its extension (from the last ".") replaced.
std::wstring ChangeFileExt(const std::wstring& name, const std::wstring& extension);
// A folder path without its trailing backslash.
std::wstring WithoutTrailingBackslash(const std::wstring& path);
