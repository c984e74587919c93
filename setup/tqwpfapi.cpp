#include "setup/tqwpfapi.h"

#include <objbase.h>
#include <windows.h>

#include <vector>

#include "setup/tqfwrules.h"
#include "shared/tqregistry.h"
#include "shared/tqutils.h"

namespace {

const wchar_t kPolicyKey[] = L"\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
const std::wstring kRulesKey = std::wstring(kPolicyKey) + L"\\FirewallRules";
const std::wstring kAuthorizedListKeys[] = {
    std::wstring(kPolicyKey) + L"\\StandardProfile\\AuthorizedApplications\\List",
    std::wstring(kPolicyKey) + L"\\DomainProfile\\AuthorizedApplications\\List",
};
constexpr REGSAM kAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

// A fresh GUID in registry form: braces, upper-case digits and hyphens.
std::wstring NewGuidText() {
  GUID guid{};
  CoCreateGuid(&guid);
  wchar_t text[39] = {};
  StringFromGUID2(guid, text, 39);
  return text;
}

std::vector<std::wstring> ValueNames(HKEY key) {
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return {};
  std::vector<std::wstring> names;
  std::vector<wchar_t> buffer(longest + 1);
  for (DWORD i = 0; i < count; ++i) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (RegEnumValueW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      names.emplace_back(buffer.data(), length);
  }
  return names;
}

}  // namespace

bool IsVistaOrLater() {
  // Asked once: the scheme follows the version the program saw at start-up.
  static const bool vistaOrLater = [] {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL known = GetVersionExW(&version);
#pragma GCC diagnostic pop
    return known && version.dwMajorVersion >= 6;
  }();
  return vistaOrLater;
}

void AddFirewallException(const std::wstring& applicationPath, const std::wstring& ruleName) {
  const std::wstring path = TrimControlAndBlanks(applicationPath);
  if (path.empty()) return;
  const std::wstring name = TrimControlAndBlanks(ruleName);
  if (IsVistaOrLater())
    AddFirewallRules(path, name);
  else
    AddAuthorizedApplication(path, name);
}

void RemoveFirewallExceptions(const std::wstring& applicationPath) {
  const std::wstring path = TrimControlAndBlanks(applicationPath);
  if (path.empty()) return;
  if (IsVistaOrLater())
    RemoveFirewallRules(path);
  else
    RemoveAuthorizedApplication(path);
}

void AddFirewallRules(const std::wstring& applicationPath, const std::wstring& ruleName) {
  RemoveFirewallRules(applicationPath);  // the program's earlier rules go first
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kRulesKey, kAccess);
  if (!key) return;
  for (const auto& kind : kFirewallRuleKinds) {
    const std::wstring text = FirewallRuleText(kind.Protocol, kind.Profile, applicationPath, ruleName);
    key->WriteString(FirewallRuleValueName(kind.Prefix, NewGuidText(), applicationPath), text);
  }
}

void RemoveFirewallRules(const std::wstring& applicationPath) {
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRulesKey, kAccess);
  if (!key) return;
  for (const auto& name : ValueNames(key->Handle()))
    if (IsFirewallRuleOf(name, applicationPath)) RegDeleteValueW(key->Handle(), name.c_str());
}

void AddAuthorizedApplication(const std::wstring& applicationPath, const std::wstring& ruleName) {
  for (const auto& listKey : kAuthorizedListKeys)
    if (auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, listKey, kAccess))
      key->WriteString(applicationPath, AuthorizedApplicationText(applicationPath, ruleName));
}

void RemoveAuthorizedApplication(const std::wstring& applicationPath) {
  for (const auto& listKey : kAuthorizedListKeys)
    if (auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, listKey, kAccess))
      RegDeleteValueW(key->Handle(), applicationPath.c_str());
}
