// The roster file as the console reads it at start-up, in a single-byte
// code page (each byte one character). Whatever it holds, the entries read
// from it are written back and read again unchanged, so a save never
// loses, splits or changes an entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "teacher/u_roster.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsCleanField(const std::wstring& field) {
  if (!field.empty() && (field.front() <= L' ' || field.back() <= L' ')) return false;
  return field.find(L';') == std::wstring::npos && field.find(L"\r\n") == std::wstring::npos;
}

bool SameRecords(const std::vector<RosterRecord>& a, const std::vector<RosterRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Name != b[i].Name || a[i].HardwareAddress != b[i].HardwareAddress ||
        a[i].SafeWebAddress != b[i].SafeWebAddress || a[i].Unlocked != b[i].Unlocked ||
        a[i].InternetDisabled != b[i].InternetDisabled)
      return false;
  }
  return true;
}

std::wstring TextOf(const std::vector<RosterRecord>& records) {
  std::vector<TComputer> computers(records.size());
  std::vector<const TComputer*> entries;
  for (size_t i = 0; i < records.size(); ++i) {
    computers[i].Name = records[i].Name;
    computers[i].HardwareAddress = records[i].HardwareAddress;
    computers[i].SafeWebAddress = records[i].SafeWebAddress;
    computers[i].Unlocked = records[i].Unlocked;
    computers[i].InternetDisabled = records[i].InternetDisabled;
    entries.push_back(&computers[i]);
  }
  return RosterFileText(entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::wstring text = fuzz::ByteText(data, size);
  const std::vector<RosterRecord> records = ParseRosterFile(text);
  for (const RosterRecord& record : records) {
    FUZZ_CHECK(!record.Name.empty());
    FUZZ_CHECK(IsCleanField(record.Name) && IsCleanField(record.HardwareAddress) &&
               IsCleanField(record.SafeWebAddress));
  }
  const std::wstring saved = TextOf(records);
  const std::vector<RosterRecord> reread = ParseRosterFile(saved);
  FUZZ_CHECK(SameRecords(reread, records));
  FUZZ_CHECK(TextOf(reread) == saved);
  return 0;
}
