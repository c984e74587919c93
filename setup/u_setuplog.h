// The log of an unattended run (/log=FILE): one line per step and the
// result, each with the local time, appended in UTF-8, so that a log kept
// for a whole classroom grows run by run. Every line is written at once
// and the file is not held open between lines: what a run cut short did is
// there, and the file can be read while setup runs. Without a log (the
// wizard, or no /log) every call does nothing.
#pragma once
#include <initializer_list>
#include <string>

// A path relative to the current folder is taken from there, now.
void OpenSetupLog(const std::wstring& file);

void LogLine(const std::wstring& text);
// The string resource of that identifier with its place holders filled.
void LogStep(int textId, std::initializer_list<std::wstring> values = {});
