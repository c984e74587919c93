// Hardware-address text as the roster file keeps it and the Wake-on-LAN
// command reads it: text to bytes, bytes to text, and the magic packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/tqutils.h"
#include "teacher/u_wol.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The text an accepted address is written as: trimmed, upper case, every
// separator a "-", a trailing one dropped.
std::wstring Canonical(const std::wstring& text) {
  std::wstring canonical = TrimControlAndBlanks(text);
  for (wchar_t& c : canonical) {
    if (c >= L'a' && c <= L'f') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c == L',' || c == L'.' || c == L':' || c == L';') c = L'-';
  }
  if (!canonical.empty() && canonical.back() == L'-') canonical.pop_back();
  return canonical;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::wstring text = fuzz::ByteText(data, size);
  HardwareBytes bytes;
  const size_t count = TextToMac(text, bytes);
  FUZZ_CHECK(count <= bytes.size());
  FUZZ_CHECK(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(count), bytes.end(),
                         [](std::uint8_t b) { return b == 0; }));
  FUZZ_CHECK(MagicPacket(bytes.data(), count).size() == (count == 0 ? 0 : 6 + 16 * count));
  if (count == 0) return 0;
  const std::wstring written = MacToText(bytes.data(), count);
  FUZZ_CHECK(written == Canonical(text));
  HardwareBytes again;
  FUZZ_CHECK(TextToMac(written, again) == count && again == bytes);
  return 0;
}
