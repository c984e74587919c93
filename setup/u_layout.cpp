/*
 * Names the files each kind installs with the rights Everyone gets on each, and splits and
 * rewrites paths by plain string work without touching the disk.
 */
#include "setup/u_layout.h"

#include "shared/u_shared.h"

const wchar_t kTeacherProgram[] = L"velmorateacher.exe";
const wchar_t kStudentProgram[] = L"velmora.exe";
const wchar_t kFirewallProgram[] = L"velmorafw.exe";
const wchar_t kSetupProgram[] = L"setup.exe";
const wchar_t kShortcutName[] = L"Velmora.lnk";
const wchar_t kProductName[] = L"Velmora";

const std::vector<InstalledFile> kTeacherFiles = {
    {L"velmorateacher.exe", EveryoneRights::ReadExecute},
    {L"velmorateacher.enu", EveryoneRights::Read},
    {L"velmorateacher.csy", EveryoneRights::Read},
};

// The firewall program is run by setup and the service only, never by users.
const std::vector<InstalledFile> kStudentFiles = {
    {L"velmora.exe", EveryoneRights::ReadExecute},
    {L"velmora.enu", EveryoneRights::Read},
    {L"velmora.csy", EveryoneRights::Read},
    {L"velmorafw.exe", EveryoneRights::None},
};

const std::vector<InstalledFile> kSetupFiles = {
    {L"setup.exe", EveryoneRights::ReadExecute},
    {L"setup.enu", EveryoneRights::Read},
    {L"setup.csy", EveryoneRights::Read},
};

std::vector<std::wstring> TeacherWrittenFiles() {
  // The console's name with ".ini"; the journal's name is derived from it.
  const std::wstring roster = ChangeFileExt(kTeacherProgram, L".ini");
  return {roster, RosterJournalName(roster)};
}

std::vector<std::wstring> StudentWrittenFiles() { return {ChangeFileExt(kStudentProgram, L".log")}; }

namespace {
size_t AfterLastDelimiter(const std::wstring& path) {
  const size_t at = path.find_last_of(L"\\/:");
  // "C:file" gives 2, past the colon; a bare name gives 0, so it is all file name.
  return at == std::wstring::npos ? 0 : at + 1;
}
}  // namespace

std::wstring FileNamePart(const std::wstring& path) { return path.substr(AfterLastDelimiter(path)); }

std::wstring FolderPart(const std::wstring& path) { return path.substr(0, AfterLastDelimiter(path)); }

std::wstring FileDrive(const std::wstring& path) {
  // "C:\A\x" gives "C:"; "\\srv\share\dir" gives "\\srv\share"; "\\srv" alone is returned whole; a
  // relative path gives empty.
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    // Server and share: up to the backslash after the share's name.
    const size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos) return path;
    const size_t share = path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path : path.substr(0, share);
  }
  return {};
}

std::wstring ChangeFileExt(const std::wstring& name, const std::wstring& extension) {
  // Separators are searched too, so a dot in a folder is not taken: "C:\a.b\file" gets the
  // extension appended, "prog.exe" becomes "prog" plus it.
  const size_t dot = name.find_last_of(L".\\/:");
  if (dot == std::wstring::npos || name[dot] != L'.') return name + extension;
  return name.substr(0, dot) + extension;
}

std::wstring WithoutTrailingBackslash(const std::wstring& path) {
  // Only one backslash is removed.
  if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}
