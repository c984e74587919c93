/*
 * Chooses the module that serves strings and RCDATA resources. On the first call of
 * ResourceInstance or SetResourceInstance, a once_flag runs FindStartupLanguageModule on the
 * program file and keeps any module it returns; otherwise the program's own module serves.
 * ResString and ResData read from the chosen module and fall back to the program's module when the
 * item is missing there.
 */
#include "shared/tqres.h"

#include <mutex>

#include "shared/reinit.h"

namespace {

HINSTANCE g_resourceInstance = nullptr;
std::once_flag g_startupSelection;

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// The platform chooses the language before anything else reads a resource,
// so nothing is ever shown from the wrong source.
void SelectAtStartup() {
  std::call_once(g_startupSelection, [] {
    // A null result leaves g_resourceInstance null, which ResourceInstance reads as the program's
    // own module.
    if (HMODULE module = FindStartupLanguageModule(ProgramFileName())) g_resourceInstance = module;
  });
}

std::wstring LoadFrom(HINSTANCE module, int id) {
  const wchar_t* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself, which has
  // no terminating NUL, so the returned length bounds the copy.
  const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

}  // namespace

bool ResDataFrom(HMODULE module, const std::wstring& name, std::vector<char>& out) {
  HRSRC info = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;
  const auto* first = static_cast<const char*>(bytes);
  out.assign(first, first + SizeofResource(module, info));
  return true;
}

HINSTANCE ResourceInstance() {
  SelectAtStartup();
  return g_resourceInstance ? g_resourceInstance : ProgramInstance();
}

void SetResourceInstance(HINSTANCE module) {
  // Selection runs first so that the start-up choice can never run later and overwrite the module
  // set here.
  SelectAtStartup();
  g_resourceInstance = module;
}

std::wstring ResString(int id) {
  std::wstring text = LoadFrom(ResourceInstance(), id);
  // An empty string counts as missing, so an empty entry in a language module also falls back.
  if (text.empty() && ResourceInstance() != ProgramInstance()) text = LoadFrom(ProgramInstance(), id);
  return text;
}

std::vector<char> ResData(const std::wstring& name) {
  std::vector<char> data;
  if (!ResDataFrom(ResourceInstance(), name, data) && ResourceInstance() != ProgramInstance())
    ResDataFrom(ProgramInstance(), name, data);
  return data;
}

std::wstring ProgramFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the name was cut off, so the buffer doubles (260,
    // then 520) and the call repeats.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}
