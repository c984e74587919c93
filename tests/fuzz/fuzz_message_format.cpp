// A translated message's format as a language module brings it, filled
// with the program's arguments: place holders beyond the arguments stay
// empty, so nothing is read past them whatever the translation says.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/tqformat.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

size_t PlaceHolders(const std::wstring& format) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != L'%') continue;
    if (format[i + 1] == L's' || format[i + 1] == L'd') ++count;
    if (format[i + 1] == L's' || format[i + 1] == L'd' || format[i + 1] == L'%') ++i;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string first = input.ConsumeRandomLengthString(64);
  const std::string second = input.ConsumeRandomLengthString(64);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  const std::wstring format(rest.begin(), rest.end());
  const std::wstring a(first.begin(), first.end()), b(second.begin(), second.end());

  const std::wstring none = FormatText(format, {});
  const std::wstring two = FormatText(format, {a, b});
  FUZZ_CHECK(none.size() <= format.size());
  // Each place holder that has an argument adds exactly that argument.
  const size_t filled = PlaceHolders(format);
  size_t added = 0;
  if (filled >= 1) added += a.size();
  if (filled >= 2) added += b.size();
  FUZZ_CHECK(two.size() == none.size() + added);
  // Without any "%" the format is the message.
  if (format.find(L'%') == std::wstring::npos) FUZZ_CHECK(none == format && two == format);
  return 0;
}
