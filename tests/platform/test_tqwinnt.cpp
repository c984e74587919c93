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

TEST(IsUserAdministrator, WineRunsProgramsAsAdministrator) { EXPECT_TRUE(IsUserAdministrator()); }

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
