#include "teacher/u_protocol.h"

#include <climits>

#include "teacher/u_common.h"

std::wstring PlainLine(const std::wstring& command, const std::wstring& argument) {
  return command + L' ' + argument;
}

namespace {

// A decimal number with an optional sign and nothing else around it. Values
// beyond 64 bits saturate, so a caller that checks a range refuses them
// rather than taking them for "not a number".
bool ParseDecimal(const std::wstring& text, std::int64_t& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) i = 1;
  if (i == text.size()) return false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? std::uint64_t{INT64_MAX} + 1 : std::uint64_t{INT64_MAX};
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    const unsigned digit = static_cast<unsigned>(text[i] - L'0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

int IntOrZero(const std::wstring& text) {
  std::int64_t value = 0;
  if (!ParseDecimal(text, value) || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

}  // namespace

bool ParseScreenSize(const std::wstring& argument, int& width, int& height) {
  const size_t separator = argument.find(L';');
  if (separator == std::wstring::npos) {
    width = height = 0;
    return false;
  }
  width = IntOrZero(argument.substr(0, separator));
  height = IntOrZero(argument.substr(separator + 1));
  return width > 0 && height > 0;
}

std::int64_t ParseFrameCount(const std::wstring& argument) {
  std::int64_t value = 0;
  return ParseDecimal(argument, value) ? value : 0;
}

std::vector<std::wstring> DiscoveryHosts(const std::string& datagram) {
  // A byte above 127 is not ASCII; it becomes the replacement character so
  // it can never pass for the "?" nor for part of a usable host.
  std::wstring text;
  text.reserve(datagram.size());
  for (const char byte : datagram) {
    const auto code = static_cast<unsigned char>(byte);
    text += code < 128 ? static_cast<wchar_t>(code) : L'\xFFFD';
  }
  std::vector<std::wstring> hosts;
  std::wstring line;
  CutField(text, L"\r\n", line);
  if (line != L"?") return hosts;
  for (CutField(text, L"\r\n", line); !line.empty(); CutField(text, L"\r\n", line)) hosts.push_back(line);
  return hosts;
}
