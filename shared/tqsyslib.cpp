#include "shared/tqsyslib.h"

#include <string>

namespace {

// Windows 7 has these only with its loader update (KB2533623), so they are
// looked up rather than imported.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD flags);

HMODULE Kernel32() { return GetModuleHandleW(L"kernel32.dll"); }

std::wstring SystemFolderPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(folder, length) + L'\\' + name;
}

}  // namespace

void RestrictLibrarySearch() {
  const auto restrict = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(Kernel32(), "SetDefaultDllDirectories")));
  // Without the loader update at least the current folder leaves the search.
  if (!restrict || !restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // A Windows 7 without the loader update refuses the flag; a full path
  // keeps the load to the system folder there too.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  const std::wstring path = SystemFolderPath(name);
  return path.empty() ? nullptr : LoadLibraryExW(path.c_str(), nullptr, 0);
}
