// Language modules: finding the module of a language beside the program,
// loading it as data (no code in it runs) and making it the program's
// resource source (tqres.h). gui/reinit_forms.h re-reads open windows from
// the new source.
//
// A module's file name is the program's with the extension replaced by a
// language abbreviation: velmorateacher.exe -> velmorateacher.csy.
#pragma once
#include <windows.h>

#include <string>

// Makes the module the program's resource source and returns it. The module
// it replaces is freed at once, unless it is the program file itself.
HMODULE SetResourceModule(HMODULE module);

// Teacher console: loads the module for an abbreviation (longer ones are cut
// to their first 4 characters; when that file cannot be loaded, the first 2
// are tried) and makes it the resource source. nullptr when nothing was
// loaded; the source then stays as it was.
HMODULE LoadLanguageModule(const std::wstring& abbreviation);
// Setup: the same for a locale, with the abbreviation as the system gives it
// (CSY) and no 4-character cut.
HMODULE LoadLanguageModuleForLocale(LCID locale);

// What both use, for any program file: loads the module beside programFile
// for the abbreviation (cut to 4 first when cutToFour), falling back to its
// first 2 characters; nullptr when the abbreviation is empty, the file name
// has no extension or no file could be loaded. Does not change the source.
HMODULE LoadModuleBeside(const std::wstring& programFile, std::wstring abbreviation, bool cutToFour);

// The selection the window framework makes by itself at the first resource
// lookup, before the entry routine runs (tqres.cpp calls it): the entry for
// programFile, or else the default value, of the per-user key
// "\Software\CodeGear\Locales" when that key exists, otherwise of the
// per-machine one; then the user locale's abbreviation, then its first two
// letters. nullptr when no module was found: the program's own resources
// stay.
HMODULE FindStartupLanguageModule(const std::wstring& programFile);
