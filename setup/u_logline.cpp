/*
 * Formats one log line: swprintf writes the fixed-width timestamp, then the text is copied with
 * each run of CR and LF folded into one space, and trailing spaces are cut.
 */
#include "setup/u_logline.h"

#include <cwchar>

std::wstring SetupLogLine(const LogTime& time, const std::wstring& text) {
  wchar_t stamp[32];
  std::swprintf(stamp, 32, L"%04d-%02d-%02d %02d:%02d:%02d ", time.Year, time.Month, time.Day, time.Hour, time.Minute,
                time.Second);
  std::wstring line = stamp;
  bool inBreak = false;
  for (wchar_t c : text) {
    const bool lineBreak = c == L'\r' || c == L'\n';
    if (!lineBreak)
      line += c;
    else if (!inBreak)
      line += L' ';
    inBreak = lineBreak;
  }
  while (!line.empty() && line.back() == L' ') line.pop_back();
  return line;
}
