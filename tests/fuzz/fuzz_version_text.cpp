// Version text as it comes from a program file's version resource: the
// short version the about box and the caption show is its start, up to
// the second ".".
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/tqutils.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::wstring version = fuzz::ByteText(data, size);
  const std::wstring shown = ShortVersionText(version);
  FUZZ_CHECK(version.compare(0, shown.size(), shown) == 0);
  const size_t first = version.find(L'.');
  const size_t second = first == std::wstring::npos ? first : version.find(L'.', first + 1);
  FUZZ_CHECK(shown.size() == (second == std::wstring::npos ? version.size() : second));
  // Shortening is done once: the short text is its own short text.
  FUZZ_CHECK(ShortVersionText(shown) == shown);
  return 0;
}
