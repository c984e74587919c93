// The interface language's entries in the registry: which language module
// each program loads, per user and per machine. An entry is a string value
// of "\Software\CodeGear\Locales" (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE,
// 32-bit view) named by a program's full path, whose data is the language's
// abbreviation in lower case ("enu", "csy"). The modules themselves are
// loaded by reinit.h.
//
// The teacher console calls LoadLanguageAtStart first thing and SaveLanguage
// when the teacher picks a language; setup calls SaveLanguageFor for each
// program it installs.
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>

#include "shared/tqerror.h"

constexpr wchar_t kLocalesKey[] = L"\\Software\\CodeGear\\Locales";
constexpr LCID kLocaleEnglish = 1033;
constexpr LCID kLocaleCzech = 1029;

// Raised when a language entry cannot be written.
class ELanguageEntryError : public ELocalizedError {
 public:
  static constexpr int kWriteFailedId = 64700;
  ELanguageEntryError() : ELocalizedError(kWriteFailedId, "The interface language could not be stored in the registry") {}
};

// The locale's three-letter language abbreviation as the system gives it
// ("ENU", "CSY"); empty when the system has no such information.
std::wstring SystemLocaleAbbreviation(LCID locale);
// The same in lower case: the form the entries store.
std::wstring LocaleAbbreviation(LCID locale);

// The entry's data, lower-cased and without leading and trailing blanks;
// empty when the key or the value is missing.
std::wstring ReadLanguageEntry(HKEY root, const std::wstring& programPath);
// Writes the entry, creating the key when missing; nothing when the
// abbreviation is empty or the stored data is already exactly the same.
// Raises ELanguageEntryError when the key cannot be opened or written.
void WriteLanguageEntry(const std::wstring& abbreviation, HKEY root, const std::wstring& programPath);
void SaveLanguageFor(LCID locale, HKEY root, const std::wstring& programPath);
// SaveLanguageFor the running program (ProgramLanguagePath).
void SaveLanguage(LCID locale, HKEY root);

// The running program's full path with a mapped network drive turned into
// its network (UNC) form: the name of its own entries.
std::wstring ProgramLanguagePath();

// The teacher console's start-up step, before any window exists: without a
// per-user entry the per-machine one (written by setup) is taken over into
// HKEY_CURRENT_USER and its module loaded; with a per-user entry nothing
// happens, since the start-up selection of reinit.h already loaded it
// (except on a mapped network drive, where that selection looked under the
// drive's path and this one loads the module itself).
void LoadLanguageAtStart();
