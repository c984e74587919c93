#include "teacher/u_roster.h"

#include <cstdint>
#include <utility>

#include "teacher/u_common.h"

NameParts SplitTrailingNumber(const std::wstring& name) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= L'0' && name[start - 1] <= L'9') --start;
  NameParts parts;
  parts.Prefix = name.substr(0, start);
  // Leading zeros do not count against the range: only the value must fit.
  std::int64_t value = 0;
  for (size_t i = start; i < name.size(); ++i) {
    value = value * 10 + (name[i] - L'0');
    if (value > INT32_MAX) {
      value = 0;
      break;
    }
  }
  parts.Number = static_cast<std::int32_t>(value);
  return parts;
}

bool SortsAfter(const std::wstring& existing, const std::wstring& name) {
  const NameParts before = SplitTrailingNumber(existing);
  const NameParts after = SplitTrailingNumber(name);
  // Ordinal and case-sensitive on purpose: "pc3" goes after "PC20", and a
  // prefix that starts a longer one is the smaller.
  const int order = after.Prefix.compare(before.Prefix);
  return order > 0 || (order == 0 && after.Number > before.Number);
}

// Every insertion goes to the first index whose name the new one does not
// sort after, so the list stays ordered and that index is the partition
// point of "sorts before the new name": a binary search finds it without
// reading the whole list. Equal prefix and number (PC07, PC7) do not sort
// before each other, so the search stops at the start of their run, where
// an exact match must lie if there is one.
RosterPlace PlaceOfName(size_t count, const std::wstring& name,
                        const std::function<const std::wstring&(size_t index)>& nameAt) {
  size_t low = 0, high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (SortsAfter(nameAt(middle), name))
      low = middle + 1;
    else
      high = middle;
  }
  for (size_t i = low; i < count && !SortsAfter(name, nameAt(i)); ++i)
    if (nameAt(i) == name) return {i, true};
  return {low, false};
}

std::wstring RosterSafeName(const std::wstring& announced) {
  std::wstring name = announced;
  for (wchar_t& c : name)
    if (c == L';' || static_cast<std::uint32_t>(c) < 32) c = L'_';
  // The reader trims each field, so outer blanks would not survive a reload
  // and the computer would come back as a second entry.
  return TrimControlAndBlanks(name);
}

namespace {

const wchar_t* RosterBoolText(bool value) { return value ? L"-1" : L"0"; }

}  // namespace

std::wstring RosterFileText(const std::vector<const TComputer*>& computers) {
  std::wstring text;
  for (const TComputer* computer : computers) {
    text += computer->Name + L';';
    text += computer->HardwareAddress + L';';
    text += RosterBoolText(computer->Unlocked) + std::wstring(L";");
    text += RosterBoolText(computer->InternetDisabled) + std::wstring(L";");
    text += computer->SafeWebAddress + L";\r\n";
  }
  return text;
}

std::vector<RosterRecord> ParseRosterFile(const std::wstring& text) {
  std::vector<RosterRecord> records;
  std::wstring rest = text, line;
  CutField(rest, L"\r\n", line);
  while (!line.empty()) {
    std::wstring fields[5];
    for (std::wstring& field : fields) CutField(line, L";", field);
    if (!fields[0].empty()) {
      RosterRecord record;
      record.Name = fields[0];
      record.HardwareAddress = fields[1];
      record.Unlocked = RosterBool(fields[2]);
      record.InternetDisabled = RosterBool(fields[3]);
      record.SafeWebAddress = fields[4];
      records.push_back(std::move(record));
    }
    CutField(rest, L"\r\n", line);
  }
  return records;
}

bool RosterBool(const std::wstring& field) {
  size_t i = (!field.empty() && (field[0] == L'-' || field[0] == L'+')) ? 1 : 0;
  if (i < field.size()) {
    bool digits = true, nonZero = false;
    for (size_t j = i; j < field.size(); ++j) {
      if (field[j] < L'0' || field[j] > L'9') {
        digits = false;
        break;
      }
      if (field[j] != L'0') nonZero = true;
    }
    if (digits) return nonZero;
  }
  std::wstring lower = field;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower == L"true";
}

ComputerStatus StatusOf(const TComputer& computer) {
  if (!computer.SafeWebAddress.empty()) return ComputerStatus::SafeWeb;
  if (!IsOnline(computer)) return ComputerStatus::Offline;
  if (!computer.Unlocked) return ComputerStatus::Locked;
  if (computer.InternetDisabled) return ComputerStatus::UnlockedInternetDisabled;
  return ComputerStatus::UnlockedInternetEnabled;
}

LineColour ColourOf(const TComputer& computer) {
  if (!IsOnline(computer)) return LineColour::Red;
  return computer.Unlocked ? LineColour::Blue : LineColour::Black;
}

std::wstring LineText(const std::wstring& name, const std::wstring& status) { return name + L"  (" + status + L")"; }

int NextKeepAliveIndex(int index, int count) { return (index < 0 || index >= count - 1) ? 0 : index + 1; }

unsigned KeepAliveInterval(size_t count) {
  // An empty roster keeps the timer's starting interval. Past 10000 entries
  // the division gives 0, which would stop the timer: 1 ms keeps it turning.
  if (count == 0) return 1000;
  const size_t interval = 10000 / count;
  return interval == 0 ? 1u : static_cast<unsigned>(interval);
}
