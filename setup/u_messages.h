// Setup's message boxes. Unlike the console's they are not top-most: they
// are modal boxes owned by the wizard, and any top-most window of setup is
// made non-top-most while one is open. Captions and button texts follow the
// interface language.
#pragma once
#include <string>

void ShowError(const std::wstring& text);
void ShowInformation(const std::wstring& text);
// True only for Yes.
bool AskYesNo(const std::wstring& text, bool yesDefault);
// "Error writing to system registry".
void ReportRegistryError();
// "Error writing to disk C:" for a drive such as C:.
void ReportDiskError(const std::wstring& drive);
