// Firewall exceptions in the registry of the test's own Wine prefix; Wine's
// firewall ignores these values, so nothing here touches a real firewall.
// Every case works on program paths of its own, so cases may run at once.
#include <map>
#include <regex>
#include <set>

#include "platform_scratch.h"
#include "setup/tqwpfapi.h"

namespace {

// The key paths are under HKEY_LOCAL_MACHINE; the rules key serves Vista and later, and the two
// list keys serve the earlier authorised-application scheme.
const wchar_t kPolicyKey[] = L"\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
const std::wstring kRulesKey = std::wstring(kPolicyKey) + L"\\FirewallRules";
const std::wstring kStandardListKey = std::wstring(kPolicyKey) + L"\\StandardProfile\\AuthorizedApplications\\List";
const std::wstring kDomainListKey = std::wstring(kPolicyKey) + L"\\DomainProfile\\AuthorizedApplications\\List";

// Every string value of the key whose name passes the filter, by name.
template <typename Filter>
std::map<std::wstring, std::wstring> Values(const std::wstring& keyPath, Filter filter) {
  std::map<std::wstring, std::wstring> values;
  // A key that cannot be opened gives an empty map, the same as one without matching values.
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ);
  if (!key) return values;
  // 16384 characters holds the longest value name the registry allows plus its terminator.
  wchar_t name[16384];
  for (DWORD i = 0;; ++i) {
    // The length is reset on every pass because RegEnumValueW overwrites it with the length of the
    // name it returns.
    DWORD length = 16384;
    const LSTATUS status = RegEnumValueW(key->Handle(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // Statuses other than success and the end of the list skip that index; a value that is not a
    // string shows as a marker instead.
    if (status == ERROR_SUCCESS && filter(std::wstring(name, length)))
      values[std::wstring(name, length)] = key->ReadString(std::wstring(name, length)).value_or(L"<not a string>");
  }
  return values;
}

std::map<std::wstring, std::wstring> RulesEndingIn(const std::wstring& path) {
  // Rule value names end in the program path, so the suffix match finds every rule of one program.
  return Values(kRulesKey, [&](const std::wstring& name) { return name.ends_with(path); });
}

// A program path of the case's own, under a fictitious installation folder.
std::wstring ProgramPath(const std::wstring& fileName) { return L"C:\\" + UniqueName() + L"\\" + fileName; }

void WriteRule(const std::wstring& name, const std::wstring& data) {
  // Create rather than Open, so the rules key exists even in a fresh prefix; a failed assertion
  // here leaves only this helper.
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kRulesKey, KEY_SET_VALUE);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->WriteString(name, data));
}

// Run as it is, Wine reports a version with rules; run again by the case
// below as a program that Wine tells it runs on Windows XP, the authorised
// applications are used instead.
TEST(FirewallSchemes, FollowTheWindowsVersionSeenAtStart) {
  // GetEnvironmentVariableW with no buffer returns a nonzero size only when the variable is set,
  // which the test below does for its child.
  const bool earlier = GetEnvironmentVariableW(L"VELMORA_EXPECT_EARLIER_WINDOWS", nullptr, 0) > 0;
  EXPECT_EQ(IsVistaOrLater(), !earlier);
  const std::wstring path = ProgramPath(L"velmora.exe");
  const auto named = [&](const std::wstring& name) { return name == path; };
  AddFirewallException(path, L"Velmora");
  // On Vista or later the exception is six rules and no list values; on earlier versions it is no
  // rules and one value in each list.
  EXPECT_EQ(RulesEndingIn(path).size(), earlier ? 0u : 6u);
  for (const auto& listKey : {kStandardListKey, kDomainListKey})
    EXPECT_EQ(Values(listKey, named).size(), earlier ? 1u : 0u);
  RemoveFirewallExceptions(path);
  EXPECT_TRUE(RulesEndingIn(path).empty());
  for (const auto& listKey : {kStandardListKey, kDomainListKey}) EXPECT_TRUE(Values(listKey, named).empty());
}

TEST(FirewallSchemes, EarlierWindowsUsesAuthorizedApplications) {
  // Wine reports the version set for a program's file name; a copy of this
  // program gets a name of its own and Windows XP.
  TempFolder temp;
  wchar_t self[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  // The process ID keeps the copy's name, and so its version key, apart from those of other runs.
  const std::wstring copyName = L"xp-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  ASSERT_TRUE(CopyFileW(self, (temp.Path() + copyName).c_str(), FALSE));
  const std::wstring versionKey = L"Software\\Wine\\AppDefaults\\" + copyName;
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, versionKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const wchar_t version[] = L"winxp64";
  // sizeof covers the terminating null, which a REG_SZ value's size includes.
  RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
  RegCloseKey(key);

  std::wstring command =
      L"\"" + temp.Path() + copyName + L"\" --gtest_filter=FirewallSchemes.FollowTheWindowsVersionSeenAtStart";
  // The variable is set only around process creation, so the child inherits it and this process
  // does not keep it.
  SetEnvironmentVariableW(L"VELMORA_EXPECT_EARLIER_WINDOWS", L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableW(L"VELMORA_EXPECT_EARLIER_WINDOWS", nullptr);
  DWORD exitCode = 1;
  if (started) {
    // A child that does not finish within 60 s is ended with exit code 1, which counts as a
    // failure below.
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  // The version key is deleted before the assertions, so that a failed start does not leave it
  // behind.
  RegDeleteKeyW(HKEY_CURRENT_USER, versionKey.c_str());
  ASSERT_TRUE(started);
  EXPECT_EQ(exitCode, 0u) << "the copy running as on Windows XP failed";
}

TEST(AddFirewallException, TwiceLeavesSixRulesWithFreshGuids) {
  const std::wstring path = ProgramPath(L"velmorateacher.exe");
  AddFirewallException(path, L"Velmora");
  const auto first = RulesEndingIn(path);
  AddFirewallException(path, L"Velmora");
  const auto second = RulesEndingIn(path);
  ASSERT_EQ(second.size(), 6u);

  // The pattern's groups are the protocol and a braced upper-case GUID, followed by the path with
  // each backslash doubled so it matches literally, e.g. "C:\x" becomes "C:\\x".
  const std::wregex name(L"(TCP|UDP) Query User(\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\})" +
                         std::regex_replace(path, std::wregex(L"\\\\"), L"\\\\"));
  std::set<std::wstring> guids, texts;
  for (const auto& [valueName, data] : second) {
    std::wsmatch match;
    ASSERT_TRUE(std::regex_match(valueName, match, name)) << testing::PrintToString(valueName);
    guids.insert(match[2]);
    EXPECT_FALSE(first.contains(valueName)) << "the earlier rules go first";
    // TCP rules must carry protocol 6 and UDP rules protocol 17.
    EXPECT_TRUE(data.starts_with(L"v2.0|Action=Allow|Active=TRUE|Dir=In|Protocol=" +
                                 std::wstring(match[1] == L"TCP" ? L"6" : L"17") + L"|Profile="));
    texts.insert(data);
  }
  // Six different GUIDs mean that no two rules of the second add share one.
  EXPECT_EQ(guids.size(), 6u);
  // Every combination of two protocols and three profiles must appear exactly once among the six
  // texts.
  for (const wchar_t* protocol : {L"6", L"17"})
    for (const wchar_t* profile : {L"Private", L"Public", L"Domain"})
      EXPECT_TRUE(texts.contains(std::wstring(L"v2.0|Action=Allow|Active=TRUE|Dir=In|Protocol=") + protocol +
                                 L"|Profile=" + profile + L"|App=" + path + L"|Name=Velmora|Desc=Velmora|Edge=FALSE|"));
  RemoveFirewallExceptions(path);
  EXPECT_TRUE(RulesEndingIn(path).empty());
}

TEST(AddFirewallException, TrimsBothArguments) {
  const std::wstring path = ProgramPath(L"velmora.exe");
  // Surrounding whitespace is trimmed from the path, and a name of spaces alone becomes empty, so
  // Name and Desc are empty.
  AddFirewallException(L" \t" + path + L"  ", L"  ");
  const auto rules = RulesEndingIn(path);
  ASSERT_EQ(rules.size(), 6u);
  for (const auto& [valueName, data] : rules)
    EXPECT_TRUE(data.ends_with(L"|App=" + path + L"|Name=|Desc=|Edge=FALSE|"));
  RemoveFirewallExceptions(L"\t" + path + L" ");
  EXPECT_TRUE(RulesEndingIn(path).empty());
}

TEST(RemoveFirewallExceptions, TakesEveryNameEndingInBraceAndPathAndNothingElse) {
  const std::wstring path = ProgramPath(L"velmora.exe");
  const std::wstring guid = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  const std::wstring upperPath = ProgramPath(L"VELMORA.EXE");
  const std::wstring otherPath = ProgramPath(L"velmorateacher.exe");
  // Any text may come before the GUID; the match on the path is case-sensitive, must follow the
  // closing brace directly, and a longer path that merely ends in this one is not matched.
  const std::map<std::wstring, bool> cases = {
      {L"TCP Query User" + guid + path, true},       {L"UDP Query User" + guid + path, true},
      {L"Someone else's rule" + guid + path, true},  {L"TCP Query User" + guid + upperPath, false},
      {L"TCP Query User" + guid + otherPath, false}, {L"TCP Query User" + guid + L"D:" + path, false},
  };
  for (const auto& [name, removed] : cases) WriteRule(name, L"v2.0|");
  RemoveFirewallExceptions(path);
  for (const auto& [name, removed] : cases)
    EXPECT_EQ(Values(kRulesKey, [&](const std::wstring& n) { return n == name; }).empty(), removed)
        << testing::PrintToString(name);
  // The entries that the removal correctly kept are deleted here, so they do not stay in the
  // prefix.
  for (const auto& [name, removed] : cases)
    if (auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRulesKey, KEY_SET_VALUE))
      RegDeleteValueW(key->Handle(), name.c_str());
}

TEST(FirewallExceptions, BlankPathDoesNothing) {
  // Rules of an empty path would end in "}" alone; so would a canary that a
  // removal of an empty path would take.
  const std::wstring canary = L"Canary " + UniqueName() + L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  WriteRule(canary, L"v2.0|");
  const auto endsInBrace = [](const std::wstring& name) { return name.ends_with(L"}"); };
  // Every name ending in a brace is captured before the blank calls, and the snapshot must be
  // unchanged afterwards.
  const auto before = Values(kRulesKey, endsInBrace);
  AddFirewallException(L" \t ", L"Velmora");
  AddFirewallException(L"", L"Velmora");
  RemoveFirewallExceptions(L"  ");
  RemoveFirewallExceptions(L"");
  EXPECT_EQ(Values(kRulesKey, endsInBrace), before);
  // The canary must be in the snapshot, or an unchanged snapshot would not show that a blank
  // removal left it alone.
  EXPECT_TRUE(before.contains(canary));
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRulesKey, KEY_SET_VALUE);
  ASSERT_TRUE(key);
  RegDeleteValueW(key->Handle(), canary.c_str());
}

TEST(AuthorizedApplication, AddingTwiceOverwritesTheTwoValuesAndRemovalTakesThem) {
  const std::wstring path = ProgramPath(L"velmora.exe");
  const auto named = [&](const std::wstring& name) { return name == path; };
  AddAuthorizedApplication(path, L"Old name");
  AddAuthorizedApplication(path, L"Velmora");
  // The second add overwrites the first in both lists, and each value holds the path, "*",
  // "Enabled" and the newer name.
  for (const auto& listKey : {kStandardListKey, kDomainListKey})
    EXPECT_EQ(Values(listKey, named), (std::map<std::wstring, std::wstring>{{path, path + L":*:Enabled:Velmora"}}));
  RemoveAuthorizedApplication(path);
  for (const auto& listKey : {kStandardListKey, kDomainListKey}) EXPECT_TRUE(Values(listKey, named).empty());
}

}  // namespace
