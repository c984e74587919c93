#include "shared/tqlang.h"

#include <winnetwk.h>

#include <cwctype>
#include <vector>

#include "shared/reinit.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "shared/tqsyslib.h"
#include "shared/tqutils.h"

namespace {

std::wstring LowerCase(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// A path on a mapped network drive in its UNC form; any other path as it is.
// The network library is not one Windows protects as a known DLL.
std::wstring NetworkForm(const std::wstring& path) {
  static const auto universalName =
      SystemFunction<decltype(&WNetGetUniversalNameW)>(L"mpr.dll", "WNetGetUniversalNameW");
  if (!universalName) return path;
  DWORD size = 1024;
  std::vector<BYTE> buffer(size);
  DWORD result = universalName(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
  if (result == ERROR_MORE_DATA) {
    buffer.resize(size);
    result = universalName(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
  }
  if (result != NO_ERROR) return path;
  const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
  return info->lpUniversalName ? std::wstring(info->lpUniversalName) : path;
}

}  // namespace

std::wstring SystemLocaleAbbreviation(LCID locale) {
  wchar_t text[16] = {};
  if (GetLocaleInfoW(locale, LOCALE_SABBREVLANGNAME, text, 16) <= 1) return {};
  return text;
}

std::wstring LocaleAbbreviation(LCID locale) { return LowerCase(SystemLocaleAbbreviation(locale)); }

std::wstring ReadLanguageEntry(HKEY root, const std::wstring& programPath) {
  auto key = RegistryKey::Open(root, kLocalesKey, KEY_QUERY_VALUE);
  if (!key) return {};
  return LowerCase(TrimControlAndBlanks(key->ReadString(programPath).value_or(L"")));
}

void WriteLanguageEntry(const std::wstring& abbreviation, HKEY root, const std::wstring& programPath) {
  if (abbreviation.empty()) return;
  auto key = RegistryKey::Create(root, kLocalesKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!key) throw ELanguageEntryError();
  if (key->ReadString(programPath) == abbreviation) return;
  if (!key->WriteString(programPath, abbreviation)) throw ELanguageEntryError();
}

void SaveLanguageFor(LCID locale, HKEY root, const std::wstring& programPath) {
  WriteLanguageEntry(LocaleAbbreviation(locale), root, programPath);
}

void SaveLanguage(LCID locale, HKEY root) { SaveLanguageFor(locale, root, ProgramLanguagePath()); }

std::wstring ProgramLanguagePath() { return NetworkForm(ProgramFileName()); }

void LoadLanguageAtStart() {
  // The platform's own selection comes first, as it does before any entry
  // routine runs.
  ResourceInstance();
  const std::wstring path = ProgramLanguagePath();
  const std::wstring machine = ReadLanguageEntry(HKEY_LOCAL_MACHINE, path);
  const std::wstring user = ReadLanguageEntry(HKEY_CURRENT_USER, path);
  if (!user.empty()) {
    // The platform's step looked the entry up by the program's plain path;
    // on a mapped network drive the entry is named by the network path, so
    // that step missed it and the module is loaded here.
    if (path != ProgramFileName()) LoadLanguageModule(user);
    return;
  }
  // A per-user key that cannot be written must not keep the console from
  // starting: the language is still loaded, and taken over next time.
  try {
    WriteLanguageEntry(machine, HKEY_CURRENT_USER, path);
  } catch (const ELanguageEntryError&) {
  }
  if (!machine.empty()) LoadLanguageModule(machine);
}
