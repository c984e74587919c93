// The administrator check and the access lists of installed files. Wine keeps
// no file access lists beyond the Unix permission bits, so the lists are
// checked as GrantFileAccess builds them, and the file operations by their
// results.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "platform_scratch.h"
#include "setup/tqwinnt.h"

namespace {

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"<invalid>";
  std::wstring result(text);
  LocalFree(text);
  return result;
}

// The explicit entries of a list as sorted "SID mask inheritance" lines.
std::vector<std::wstring> ExplicitEntries(PACL acl) {
  ULONG count = 0;
  EXPLICIT_ACCESS_W* entries = nullptr;
  EXPECT_EQ(GetExplicitEntriesFromAclW(acl, &count, &entries), static_cast<DWORD>(ERROR_SUCCESS));
  std::vector<std::wstring> lines;
  for (ULONG i = 0; i < count; ++i) {
    EXPECT_EQ(entries[i].Trustee.TrusteeForm, TRUSTEE_IS_SID);
    wchar_t mask[16];
    swprintf(mask, 16, L"%08lX", entries[i].grfAccessPermissions);
    lines.push_back(SidText(reinterpret_cast<PSID>(entries[i].Trustee.ptstrName)) + L" " + mask + L" " +
                    std::to_wstring(entries[i].grfInheritance));
  }
  LocalFree(entries);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The Administrators group's attributes in the token; 0 when it is not there.
DWORD AdministratorsAttributes(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) return 0;
  PSID administrators = AdministratorsSid();
  DWORD attributes = 0;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if (EqualSid(groups->Groups[i].Sid, administrators)) attributes = groups->Groups[i].Attributes;
  FreeSid(administrators);
  return attributes;
}

// Also run in a child process whose token holds the group for deny only.
TEST(IsUserAdministrator, ProcessHoldingTheGroupIsAdministrator) { EXPECT_TRUE(IsUserAdministrator()); }

TEST(IsUserAdministrator, DenyOnlyGroupCountsToo) {
  HANDLE processToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &processToken));
  PSID administrators = AdministratorsSid();
  SID_AND_ATTRIBUTES denyOnly{administrators, 0};
  HANDLE restricted = nullptr;
  ASSERT_TRUE(CreateRestrictedToken(processToken, 0, 1, &denyOnly, 0, nullptr, 0, nullptr, &restricted));
  FreeSid(administrators);
  CloseHandle(processToken);

  wchar_t program[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
  std::wstring command =
      L"\"" + std::wstring(program) + L"\" --gtest_filter=IsUserAdministrator.ProcessHoldingTheGroupIsAdministrator";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessAsUserW(restricted, nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                   nullptr, nullptr, &startup, &child));
  CloseHandle(restricted);
  HANDLE childToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(child.hProcess, TOKEN_QUERY, &childToken));
  const DWORD attributes = AdministratorsAttributes(childToken);
  CloseHandle(childToken);
  ResumeThread(child.hThread);
  DWORD exitCode = 1;
  if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(attributes & (SE_GROUP_USE_FOR_DENY_ONLY | SE_GROUP_ENABLED),
            static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
  EXPECT_EQ(exitCode, 0u) << "the child did not see an administrator";
}

TEST(WellKnownSids, AdministratorsAndEveryone) {
  PSID administrators = AdministratorsSid();
  PSID everyone = EveryoneSid();
  EXPECT_EQ(SidText(administrators), L"S-1-5-32-544");
  EXPECT_EQ(SidText(everyone), L"S-1-1-0");
  FreeSid(administrators);
  FreeSid(everyone);
}

TEST(MergedFileAcl, ResetThenTwoGrantsLeaveExactlyTheirEntries) {
  // After ResetFileDacl the object has no list at all.
  PSID administrators = AdministratorsSid();
  PSID everyone = EveryoneSid();
  PACL first = MergedFileAcl(nullptr, administrators, GENERIC_ALL, true);
  ASSERT_NE(first, nullptr);
  PACL second = MergedFileAcl(first, everyone, GENERIC_READ | GENERIC_EXECUTE, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ExplicitEntries(second), (std::vector<std::wstring>{L"S-1-1-0 A0000000 0", L"S-1-5-32-544 10000000 0"}));
  LocalFree(second);
  LocalFree(first);
  FreeSid(everyone);
  FreeSid(administrators);
}

TEST(MergedFileAcl, SecondGrantToTheSameSidReplacesTheFirst) {
  PSID everyone = EveryoneSid();
  PSID administrators = AdministratorsSid();
  PACL first = MergedFileAcl(nullptr, administrators, GENERIC_ALL, false);
  PACL second = MergedFileAcl(first, everyone, GENERIC_ALL, false);
  PACL third = MergedFileAcl(second, everyone, GENERIC_READ, false);
  ASSERT_NE(third, nullptr);
  // Folders pass their entries to sub-folders only (2), never to files.
  EXPECT_EQ(ExplicitEntries(third), (std::vector<std::wstring>{L"S-1-1-0 80000000 2", L"S-1-5-32-544 10000000 2"}));
  for (PACL acl : {first, second, third}) LocalFree(acl);
  FreeSid(administrators);
  FreeSid(everyone);
}

// Nothing of the parent's list reaches a program folder; its files inherit
// the administrators' and the system's entries, and Everyone's only its
// sub-folders.
TEST(ProgramFolderAcl, AdministratorsAndSystemFullEveryoneItsMask) {
  PACL acl = ProgramFolderAcl(GENERIC_READ | GENERIC_EXECUTE);
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(ExplicitEntries(acl),
            (std::vector<std::wstring>{L"S-1-1-0 A0000000 2", L"S-1-5-18 10000000 3", L"S-1-5-32-544 10000000 3"}));
  LocalFree(acl);
  TempFolder temp;
  EXPECT_TRUE(SetProgramFolderAccess(temp.Path(), GENERIC_READ | GENERIC_EXECUTE));
  EXPECT_FALSE(SetProgramFolderAccess(temp.Path() + L"missing\\", GENERIC_READ));
}

TEST(GrantFileAccess, GrantsOnFilesAndFolders) {
  TempFolder temp;
  const std::wstring file = temp.Path() + L"velmorateacher.exe";
  WriteBytes(file, "MZ");
  EXPECT_TRUE(ResetFileDacl(file));
  EXPECT_TRUE(GrantFileAccess(file, AdministratorsSid(), GENERIC_ALL));
  EXPECT_TRUE(GrantFileAccess(file, EveryoneSid(), GENERIC_READ | GENERIC_EXECUTE));
  EXPECT_TRUE(GrantFileAccess(temp.Path(), EveryoneSid(), GENERIC_ALL));
  EXPECT_EQ(ReadBytes(file), "MZ");
}

TEST(GrantFileAccess, FailsOnAMissingPathOrAnInvalidSid) {
  TempFolder temp;
  EXPECT_FALSE(GrantFileAccess(temp.Path() + L"missing.exe", EveryoneSid(), GENERIC_READ));
  EXPECT_FALSE(ResetFileDacl(temp.Path() + L"missing.exe"));
  // A SID with a revision no system knows; not valid, so not released either.
  BYTE invalid[SECURITY_MAX_SID_SIZE] = {9, 1, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
  EXPECT_FALSE(GrantFileAccess(temp.Path(), invalid, GENERIC_READ));
  EXPECT_FALSE(GrantFileAccess(temp.Path(), nullptr, GENERIC_READ));
}

}  // namespace
