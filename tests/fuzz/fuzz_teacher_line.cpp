// A pupil's connection as the console reads it: LF-terminated lines (a CR
// before the LF dropped), each decrypted with the connection's receive key
// and split into command and argument; "XHKEY" sets the key for the lines
// after it. Each line of the input is what a pupil means to say: it goes
// through the cipher as the agent sends it, and once more as it stands, as
// a hostile peer may send any bytes at all.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "shared/tqxh2.h"
#include "teacher/u_common.h"
#include "teacher/u_protocol.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The cipher carries the low 8 bits of each character.
std::wstring Low8(const std::wstring& text) {
  std::wstring low = text;
  for (wchar_t& c : low) c = static_cast<wchar_t>(static_cast<unsigned>(c) & 0xFFu);
  return low;
}

// Even-length text of hexadecimal digits, upper-cased; empty when it is not.
std::wstring CanonicalHex(const std::wstring& text) {
  if (text.size() % 2 != 0) return {};
  std::wstring upper;
  for (const wchar_t c : text) {
    if (c >= L'a' && c <= L'f') {
      upper += static_cast<wchar_t>(c - L'a' + L'A');
    } else if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) {
      upper += c;
    } else {
      return {};
    }
  }
  return upper;
}

bool HasOuterControlOrBlank(const std::wstring& text) {
  return !text.empty() && (text.front() <= L' ' || text.back() <= L' ');
}

void CheckSplit(const std::wstring& line, const std::wstring& command, const std::wstring& argument) {
  if (line.find(L' ') == std::wstring::npos) {
    FUZZ_CHECK(command == line && argument.empty());
    return;
  }
  FUZZ_CHECK(command.find(L' ') == std::wstring::npos);
  FUZZ_CHECK(!HasOuterControlOrBlank(command) && !HasOuterControlOrBlank(argument));
  // A line in the console's own format reads back as it was written.
  std::wstring command2, argument2;
  SplitCommand(PlainLine(command, argument), command2, argument2);
  FUZZ_CHECK(command2 == command && argument2 == argument);
}

// Garbage on the wire decrypts to something of half its length (nothing
// for an odd length) and raises nothing but the empty key's error.
void ReceiveRaw(const std::wstring& wire, const std::wstring& key) {
  std::wstring plain;
  try {
    plain = DecryptText(wire, key);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(key.empty());
    return;
  }
  FUZZ_CHECK(plain.size() == (wire.size() % 2 == 0 ? wire.size() / 2 : 0));
  const std::wstring hex = CanonicalHex(wire);
  if (!hex.empty()) FUZZ_CHECK(EncryptText(plain, key) == hex);
  std::wstring command, argument;
  SplitCommand(plain, command, argument);
  CheckSplit(plain, command, argument);
}

// What the pupil means arrives as it was meant, under any key it has set.
void ReceiveMeant(const std::wstring& meant, std::wstring& key) {
  std::wstring plain;
  try {
    const std::wstring wire = EncryptText(meant, key);
    FUZZ_CHECK(wire.size() == 2 * meant.size() && CanonicalHex(wire) == wire);
    plain = DecryptText(wire, key);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(key.empty());
    return;
  }
  FUZZ_CHECK(plain == Low8(meant));
  std::wstring command, argument;
  SplitCommand(plain, command, argument);
  CheckSplit(plain, command, argument);
  if (command == L"XHKEY") key = argument;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::wstring key = kInitialKey;
  for (size_t start = 0; start < input.size();) {
    const size_t lf = input.find('\n', start);
    std::string line = input.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? input.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::wstring wide = ByteChars(line);
    ReceiveRaw(wide, key);
    ReceiveMeant(wide, key);
  }
  return 0;
}
