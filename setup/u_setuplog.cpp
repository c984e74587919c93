/*
 * Writes the unattended run's log. OpenSetupLog fixes the file's full path once; after that, each
 * LogLine or LogStep appends one time-stamped UTF-8 line. Until a non-empty name is given,
 * g_logFile stays empty and both calls return at once.
 */
#include "setup/u_setuplog.h"

#include <windows.h>

#include <vector>

#include "gui/form_resource.h"
#include "setup/u_logline.h"
#include "shared/tqformat.h"
#include "shared/tqres.h"

namespace {

std::wstring g_logFile;

// The first call returns the size needed, counting the terminator, and the second fills the
// buffer. A result of 0, or one not below that size, leaves the name as given.
std::wstring FullPath(const std::wstring& file) {
  const DWORD size = GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
  if (size == 0) return file;
  std::vector<wchar_t> path(size);
  const DWORD length = GetFullPathNameW(file.c_str(), size, path.data(), nullptr);
  return length > 0 && length < size ? std::wstring(path.data(), length) : file;
}

}  // namespace

void OpenSetupLog(const std::wstring& file) { g_logFile = file.empty() ? file : FullPath(file); }

void LogLine(const std::wstring& text) {
  if (g_logFile.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line =
      gui::WideToUtf8(SetupLogLine({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, text)) +
      "\r\n";
  // The file is opened for each line: FILE_APPEND_DATA writes at its end, and OPEN_ALWAYS creates
  // it on the first line.
  HANDLE file = CreateFileW(g_logFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void LogStep(int textId, std::initializer_list<std::wstring> values) {
  if (!g_logFile.empty()) LogLine(FormatText(ResString(textId), values));
}
