// A line of setup's log: the local time, then the text on one line. The
// texts are the messages the wizard would show, which may span lines.
// Portable.
#pragma once
#include <string>

struct LogTime {
  int Year, Month, Day, Hour, Minute, Second;
};

// "2026-12-12 08:05:09 text": every run of line breaks in the text is one
// space, and none is left at its end.
std::wstring SetupLogLine(const LogTime& time, const std::wstring& text);
