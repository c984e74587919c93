#include <gtest/gtest.h>

#include <set>

#include "setup/tqfwrules.h"

namespace {

const std::wstring kPath = L"C:\\Velmora\\velmora.exe";
const std::wstring kGuid = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

TEST(FirewallRuleText, FieldsInOrderWithTrailingSeparator) {
  EXPECT_EQ(FirewallRuleText(L"6", L"Private", kPath, L"Velmora"),
            L"v2.0|Action=Allow|Active=TRUE|Dir=In|Protocol=6|Profile=Private|App=C:\\Velmora\\velmora.exe"
            L"|Name=Velmora|Desc=Velmora|Edge=FALSE|");
  // An empty rule name still gives a whole rule, with empty Name and Desc.
  EXPECT_EQ(FirewallRuleText(L"17", L"Domain", kPath, L""),
            L"v2.0|Action=Allow|Active=TRUE|Dir=In|Protocol=17|Profile=Domain|App=C:\\Velmora\\velmora.exe"
            L"|Name=|Desc=|Edge=FALSE|");
}

TEST(FirewallRuleKinds, TcpThenUdpEachOverPrivatePublicDomain) {
  std::wstring order;
  for (const auto& kind : kFirewallRuleKinds)
    order += std::wstring(kind.Prefix) + L"/" + kind.Protocol + L"/" + kind.Profile + L";";
  EXPECT_EQ(order,
            L"TCP Query User/6/Private;TCP Query User/6/Public;TCP Query User/6/Domain;"
            L"UDP Query User/17/Private;UDP Query User/17/Public;UDP Query User/17/Domain;");
}

TEST(FirewallRuleValueName, PrefixGuidAndPathWithoutSeparators) {
  EXPECT_EQ(FirewallRuleValueName(L"UDP Query User", kGuid, kPath),
            L"UDP Query User{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}C:\\Velmora\\velmora.exe");
}

TEST(IsFirewallRuleOf, MatchesNamesEndingInBraceAndPath) {
  struct Case {
    std::wstring name;
    bool matches;
  };
  const Case cases[] = {
      {FirewallRuleValueName(L"TCP Query User", kGuid, kPath), true},
      {FirewallRuleValueName(L"UDP Query User", kGuid, kPath), true},
      {L"Any other prefix" + kGuid + kPath, true},
      {L"{x}" + kPath, true},
      {L"}" + kPath, true},                                              // no "{" at all
      {L"TCP Query User" + kGuid + L"C:\\VELMORA\\velmora.exe", false},  // letter case counts
      {L"TCP Query User" + kGuid + kPath + L"x", false},                 // the path must end the name
      {L"TCP Query User" + kGuid + L"D:" + kPath, false},                // "}" must come right before it
      {L"TCP Query User" + kGuid + L"C:\\Velmora\\other.exe", false},
      {L"}" + kPath + L"}" + kPath, false},  // the first "}" + path is not the one at the end
      {L"}{" + kPath, false},
      {kPath, false},
      {L"", false},
      {L"TCP Query User" + kGuid, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFirewallRuleOf(c.name, kPath), c.matches) << testing::PrintToString(c.name);
}

TEST(IsFirewallRuleOf, OpeningBraceMustComeBeforeTheMatch) {
  // A "{" that first appears only after the "}" that precedes the path:
  // the path itself holds the only "{".
  const std::wstring path = L"C:\\{odd}\\velmora.exe";
  EXPECT_FALSE(IsFirewallRuleOf(L"TCP Query User}" + path, path));
  EXPECT_TRUE(IsFirewallRuleOf(L"TCP Query User" + kGuid + path, path));
}

TEST(AuthorizedApplicationText, PathThenEnabledForEveryScopeThenName) {
  EXPECT_EQ(AuthorizedApplicationText(kPath, L"Velmora"), L"C:\\Velmora\\velmora.exe:*:Enabled:Velmora");
  EXPECT_EQ(AuthorizedApplicationText(kPath, L""), L"C:\\Velmora\\velmora.exe:*:Enabled:");
}

}  // namespace
