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

// Every value name, read to the end of the list however it changes meanwhile
// (the firewall and other programs write rules too): a name longer than the
// buffer grows it instead of being passed over.
std::vector<std::wstring> ValueNames(HKEY key) {
  std::vector<std::wstring> names;
  std::vector<wchar_t> buffer(256);
  for (DWORD i = 0;;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG result = RegEnumValueW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA && buffer.size() < 32768) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
    ++i;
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

// Another program deleting rules meanwhile moves the later ones up the list,
// so one read can pass a rule over: the list is read again until it holds
// none of the program's rules (a few times at most).
void RemoveFirewallRules(const std::wstring& applicationPath) {
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRulesKey, kAccess);
  if (!key) return;
  for (int pass = 0; pass < 4; ++pass) {
    bool found = false;
    for (const auto& name : ValueNames(key->Handle())) {
      if (!IsFirewallRuleOf(name, applicationPath)) continue;
      found = true;
      RegDeleteValueW(key->Handle(), name.c_str());
    }
    if (!found) return;
  }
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
