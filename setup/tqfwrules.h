// The text of the Windows Firewall's own configuration values for a program
// that setup lets through: the inbound rules of Windows Vista and later, the
// authorised-application entries of earlier versions, and which existing
// rule values belong to a program. Portable and pure; tqwpfapi writes and
// deletes the values in the registry.
#pragma once
#include <array>
#include <string>

// One of the six inbound rules a program gets, in the order they are written.
struct FirewallRuleKind {
  const wchar_t* Prefix;    // starts the value name
  const wchar_t* Protocol;  // IP protocol number
  const wchar_t* Profile;   // network profile
};
extern const std::array<FirewallRuleKind, 6> kFirewallRuleKinds;

// The data of a rule value: "v2.0|Action=Allow|...|Edge=FALSE|".
std::wstring FirewallRuleText(const std::wstring& protocol, const std::wstring& profile,
                              const std::wstring& applicationPath, const std::wstring& ruleName);

// A rule value's name: the prefix, the GUID in registry form and the path, without separators.
std::wstring FirewallRuleValueName(const std::wstring& prefix, const std::wstring& guidText,
                                   const std::wstring& applicationPath);

// Whether the value name is one of the program's rules: it ends in "}" and
// the path, that is the first place where the two occur together, and the
// first "{" (if any) comes before it. Letter case counts.
bool IsFirewallRuleOf(const std::wstring& valueName, const std::wstring& applicationPath);

// The data of an authorised-application entry (before Windows Vista); the
// value is named after the path itself.
std::wstring AuthorizedApplicationText(const std::wstring& applicationPath, const std::wstring& ruleName);
