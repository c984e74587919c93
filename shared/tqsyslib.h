// Loading Windows' own libraries from the system folder only. The ordinary
// search for a library begins with the program's own folder, so a file
// dropped beside a program (or beside a downloaded setup.exe, which runs
// elevated) would be loaded in place of the system's. The loader resolves
// static imports by that search too; only the libraries that Windows 7
// protects as known DLLs are imported statically, every other one comes
// through here at run time.
#pragma once
#include <windows.h>

// Confines every later library load of the process to the system folder
// (and to paths named in full). The first thing both programs do.
void RestrictLibrarySearch();

// The library of that name from the system folder; null when it cannot be
// loaded. It stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const wchar_t* name);

// A function of a system library by its exported name; null when the
// library or the function is missing.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadSystemLibrary(library);
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}
