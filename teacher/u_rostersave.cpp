#include "teacher/u_rostersave.h"

#include <windows.h>

#include <climits>

#include "shared/tqutils_win.h"
#include "shared/u_shared.h"
#include "teacher/u_journal.h"

namespace {

class File {
 public:
  // OPEN_ALWAYS: a new file where the folder allows it.
  File(const std::wstring& path, DWORD disposition)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (Open()) CloseHandle(handle_);
  }
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

  // The file's bytes become exactly these, written over the old ones from
  // the start: the file is never empty on the way unless the bytes are.
  // flush: on the disk before this returns, for what comes next to rely on.
  bool Overwrite(const std::string& bytes, bool flush) {
    LARGE_INTEGER start{};
    DWORD written = 0;
    return Open() && SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) &&
           (bytes.empty() || (WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                              written == bytes.size())) &&
           SetEndOfFile(handle_) && (!flush || FlushFileBuffers(handle_));
  }

  std::string ReadAll() {
    LARGE_INTEGER size{};
    if (!Open() || !GetFileSizeEx(handle_, &size) || size.QuadPart > INT_MAX) return {};
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
      return {};
    return bytes;
  }

 private:
  HANDLE handle_;
};

void WriteRoster(const std::wstring& rosterFile, const std::string& bytes, bool flush) {
  File roster(rosterFile, OPEN_ALWAYS);
  if (!roster.Overwrite(bytes, flush)) throw EInOutError("Cannot write the roster", GetLastError());
}

}  // namespace

void SaveRosterFile(const std::wstring& rosterFile, const std::wstring& text) {
  const std::string bytes = AnsiText(text);
  File journal(RosterJournalName(rosterFile), OPEN_ALWAYS);
  // The roster is written over only once the whole text is safe elsewhere.
  const bool journaled = journal.Overwrite(JournalRecord(bytes), true);
  WriteRoster(rosterFile, bytes, journaled);
  if (journaled) journal.Overwrite({}, false);
}

void FinishInterruptedRosterSave(const std::wstring& rosterFile) {
  try {
    File journal(RosterJournalName(rosterFile), OPEN_EXISTING);
    const auto bytes = JournalContents(journal.ReadAll());
    if (!bytes) return;
    WriteRoster(rosterFile, *bytes, true);
    journal.Overwrite({}, false);
  } catch (...) {
  }
}
