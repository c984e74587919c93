/*
 * Builds the registry value names and data texts the firewall reads for a program's exceptions,
 * and recognises existing rule names by their ending. Each program gets the six kinds listed
 * below.
 */
#include "setup/tqfwrules.h"

// TCP (6) and UDP (17), each for the private, public and domain profiles.
const std::array<FirewallRuleKind, 6> kFirewallRuleKinds = {{
    {L"TCP Query User", L"6", L"Private"},
    {L"TCP Query User", L"6", L"Public"},
    {L"TCP Query User", L"6", L"Domain"},
    {L"UDP Query User", L"17", L"Private"},
    {L"UDP Query User", L"17", L"Public"},
    {L"UDP Query User", L"17", L"Domain"},
}};

std::wstring FirewallRuleText(const std::wstring& protocol, const std::wstring& profile,
                              const std::wstring& applicationPath, const std::wstring& ruleName) {
  return L"v2.0|Action=Allow|Active=TRUE|Dir=In|Protocol=" + protocol + L"|Profile=" + profile + L"|App=" +
         applicationPath + L"|Name=" + ruleName + L"|Desc=" + ruleName + L"|Edge=FALSE|";
}

std::wstring FirewallRuleValueName(const std::wstring& prefix, const std::wstring& guidText,
                                   const std::wstring& applicationPath) {
  return prefix + guidText + applicationPath;
}

bool IsFirewallRuleOf(const std::wstring& valueName, const std::wstring& applicationPath) {
  // A name no longer than the path cannot also hold the "}" before it.
  if (valueName.size() <= applicationPath.size()) return false;
  // Index of the "}" that would sit right before the path at the end.
  const size_t brace = valueName.size() - applicationPath.size() - 1;
  const size_t firstOpen = valueName.find(L'{');
  // A name with no "{" at all passes this test.
  if (firstOpen != std::wstring::npos && firstOpen >= brace) return false;
  // find returns the first match. For example, "X{A}C:\p.exe" with path "C:\p.exe" gives brace
  // 12-8-1 = 3, "{" at 1, and a match at 3, so the result is true.
  return valueName.find(L'}' + applicationPath) == brace;
}

std::wstring AuthorizedApplicationText(const std::wstring& applicationPath, const std::wstring& ruleName) {
  return applicationPath + L":*:Enabled:" + ruleName;
}
