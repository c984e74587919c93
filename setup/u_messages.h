// Setup's message boxes. Unlike the console's they are not top-most: they
// are modal boxes owned by the wizard, and any top-most window of setup is
// made non-top-most while one is open. Captions and button texts follow the
// interface language.
#pragma once
#include <string>

// An unattended run shows no box: from this call on, every message goes to
// setup's log instead, after its caption, and every question is answered No.
void LogMessagesInstead();

void ShowError(const std::wstring& text);
void ShowInformation(const std::wstring& text);
// True only for Yes.
bool AskYesNo(const std::wstring& text, bool yesDefault);
// "Error writing to system registry".
void ReportRegistryError();
// "Error writing to disk C:" for a drive such as C:.
void ReportDiskError(const std::wstring& drive);
