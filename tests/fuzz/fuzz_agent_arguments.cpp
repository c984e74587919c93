// The arguments of a pupil's lines that the console acts on, as they come
// out of decryption (characters 0 to 255): the name of "NAME", the screen
// size of "SCSTART" and the byte count of "SCDATA".
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "teacher/u_protocol.h"
#include "teacher/u_roster.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A hostile name must neither break the roster file nor come back from it
// as something else: the entry it becomes is read back whole.
void CheckName(const std::wstring& argument) {
  const std::wstring name = RosterSafeName(argument);
  if (name.empty()) return;
  FUZZ_CHECK(name.size() <= argument.size());
  TComputer computer;
  computer.Name = name;
  const std::vector<RosterRecord> records = ParseRosterFile(RosterFileText({&computer}));
  FUZZ_CHECK(records.size() == 1 && records[0].Name == name);
}

void CheckScreenSize(const std::wstring& argument) {
  int width = -1, height = -1;
  const bool parsed = ParseScreenSize(argument, width, height);
  FUZZ_CHECK(parsed == (width > 0 && height > 0));
  if (!parsed) return;
  int width2 = -1, height2 = -1;
  FUZZ_CHECK(ParseScreenSize(std::to_wstring(width) + L';' + std::to_wstring(height), width2, height2));
  FUZZ_CHECK(width2 == width && height2 == height);
}

// The digits of a plain decimal without sign and leading zeros ("" for
// zero); false when the text is not one.
bool DecimalDigits(const std::wstring& text, bool& negative, std::wstring& digits) {
  size_t i = 0;
  negative = !text.empty() && text[0] == L'-';
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) i = 1;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < L'0' || text[j] > L'9') return false;
  while (i < text.size() && text[i] == L'0') ++i;
  digits = text.substr(i);
  return true;
}

// A count is what the text says, or the 64-bit limit on its side when the
// text says more: never a wrapped value that could pass for a frame size.
void CheckFrameCount(const std::wstring& argument) {
  const std::int64_t count = ParseFrameCount(argument);
  bool negative = false;
  std::wstring digits;
  if (!DecimalDigits(argument, negative, digits)) {
    FUZZ_CHECK(count == 0);
    return;
  }
  if (digits.empty()) {
    FUZZ_CHECK(count == 0);
    return;
  }
  const std::wstring said = (negative ? L"-" : L"") + digits;
  if (std::to_wstring(count) == said) return;
  FUZZ_CHECK(count == (negative ? INT64_MIN : INT64_MAX));
  const std::wstring limit = std::to_wstring(count).substr(negative ? 1 : 0);
  FUZZ_CHECK(digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::wstring argument = fuzz::ByteText(data, size);
  CheckName(argument);
  CheckScreenSize(argument);
  CheckFrameCount(argument);
  return 0;
}
