#include "shared/reinit.h"

#include "shared/tqlang.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"

namespace {

// The file name up to and including the dot of its extension; empty when
// the name has none (a dot in a folder name is not an extension).
std::wstring StemWithDot(const std::wstring& programFile) {
  const size_t dot = programFile.find_last_of(L".\\/");
  if (dot == std::wstring::npos || programFile[dot] != L'.') return {};
  return programFile.substr(0, dot + 1);
}

HMODULE LoadAsData(const std::wstring& stem, const std::wstring& extension) {
  if (stem.empty() || extension.empty()) return nullptr;
  return LoadLibraryExW((stem + extension).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

}  // namespace

HMODULE SetResourceModule(HMODULE module) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  HINSTANCE current = ResourceInstance();
  if (current != program) FreeLibrary(current);
  SetResourceInstance(module);
  return module;
}

HMODULE LoadModuleBeside(const std::wstring& programFile, std::wstring abbreviation, bool cutToFour) {
  if (cutToFour && abbreviation.size() > 4) abbreviation.resize(4);
  const std::wstring stem = StemWithDot(programFile);
  HMODULE module = LoadAsData(stem, abbreviation);
  if (!module && abbreviation.size() > 2) module = LoadAsData(stem, abbreviation.substr(0, 2));
  return module;
}

HMODULE LoadLanguageModule(const std::wstring& abbreviation) {
  HMODULE module = LoadModuleBeside(ProgramFileName(), abbreviation, true);
  return module ? SetResourceModule(module) : nullptr;
}

HMODULE LoadLanguageModuleForLocale(LCID locale) {
  HMODULE module = LoadModuleBeside(ProgramFileName(), SystemLocaleAbbreviation(locale), false);
  return module ? SetResourceModule(module) : nullptr;
}

HMODULE FindStartupLanguageModule(const std::wstring& programFile) {
  std::wstring chosen;
  auto key = RegistryKey::Open(HKEY_CURRENT_USER, kLocalesKey, KEY_READ);
  if (!key) key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kLocalesKey, KEY_READ);
  if (key) {
    chosen = key->ReadString(programFile).value_or(L"");
    if (chosen.empty()) chosen = key->ReadString(L"").value_or(L"");
  }
  // The registry's choice is taken as it stands; the user's locale gets a
  // second try with its first two letters.
  if (HMODULE module = LoadAsData(StemWithDot(programFile), chosen)) return module;
  return LoadModuleBeside(programFile, SystemLocaleAbbreviation(LOCALE_USER_DEFAULT), false);
}
