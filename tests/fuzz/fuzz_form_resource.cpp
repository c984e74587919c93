// A form resource as the program or a language module brings it: any
// bytes. The reader raises only FormSyntaxError, and every control it
// builds has a kind, a name and well-formed keys; the value readers raise
// only their documented error.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/form_resource.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsWord(const std::wstring& word) {
  return !word.empty() && word.find(L' ') == std::wstring::npos && word.find(L'=') == std::wstring::npos;
}

void ReadValue(const std::wstring& value) {
  try {
    gui::ParseInt(value);
  } catch (const std::invalid_argument&) {
  }
  try {
    gui::ParseBool(value);
  } catch (const std::invalid_argument&) {
  }
  // A list is cut into all its parts, empty ones included.
  const std::vector<std::wstring> parts = gui::SplitList(value, L',');
  FUZZ_CHECK(!parts.empty());
  std::wstring joined = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) joined += L',' + parts[i];
  FUZZ_CHECK(joined == value);
}

void CheckNode(const gui::FormNode& node) {
  FUZZ_CHECK(IsWord(node.Kind) && IsWord(node.Name));
  for (const auto& [key, value] : node.Properties) {
    FUZZ_CHECK(IsWord(key));
    ReadValue(value);
  }
  for (const gui::FormNode& child : node.Children) CheckNode(child);
}

// Text that decodes is encoded and decoded again to the same characters.
void CheckUtf8(const std::string& bytes) {
  std::wstring wide;
  try {
    wide = gui::Utf8ToWide(bytes);
  } catch (const std::invalid_argument&) {
    return;
  }
  FUZZ_CHECK(gui::Utf8ToWide(gui::WideToUtf8(wide)) == wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckUtf8(text);
  try {
    CheckNode(gui::ParseForm(text));
  } catch (const gui::FormSyntaxError&) {
  }
  return 0;
}
