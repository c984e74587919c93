/*
 * Converts bytes, words and 32-bit values to uppercase hexadecimal text and reads two-digit hex
 * back. It also shortens version text and trims or extends strings. The readers throw
 * EConvertError for any character outside 0-9, A-F and a-f, and for a text that is not exactly two
 * characters long.
 */
#include "shared/tqutils.h"

std::wstring ShortVersionText(const std::wstring& version) {
  size_t end = version.find(L'.');
  if (end == std::wstring::npos) return version;
  end = version.find(L'.', end + 1);
  return end == std::wstring::npos ? version : version.substr(0, end);
}

wchar_t HexDigitChar(unsigned value) {
  return L"0123456789ABCDEF"[value & 0xF];
}

std::wstring ByteToHex(std::uint8_t value) {
  // HexDigitChar keeps only the low four bits, so passing the whole byte yields its low digit:
  // 0x3C gives "3C".
  return {HexDigitChar(value >> 4), HexDigitChar(value)};
}

std::wstring WordToHex(std::uint16_t value) {
  return ByteToHex(static_cast<std::uint8_t>(value >> 8)) + ByteToHex(static_cast<std::uint8_t>(value));
}

std::wstring LongToHex(std::int32_t value) {
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // For -1, 0 - 0xFFFFFFFF is 1, and setting the sign bit gives 0x80000001. INT_MIN stays
  // 0x80000000.
  if (value < 0) bits = (0u - bits) | 0x80000000u;  // magnitude in 32-bit arithmetic, sign bit set
  return WordToHex(static_cast<std::uint16_t>(bits >> 16)) + WordToHex(static_cast<std::uint16_t>(bits));
}

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  throw EConvertError();
}

std::uint8_t HexToByte(const std::wstring& text) {
  if (text.size() != 2) throw EConvertError();
  return static_cast<std::uint8_t>(16 * HexDigitValue(text[0]) + HexDigitValue(text[1]));
}

void AppendText(const std::wstring& text, std::wstring& variable) { variable += text; }

std::wstring WithTrailingBackslash(const std::wstring& path) {
  if (path.empty() || path.back() == L'\\') return path;
  return path + L'\\';
}

std::wstring TrimControlAndBlanks(const std::wstring& text) {
  size_t first = 0;
  // Both loops stop when first meets last, so an all-blank text gives an empty result instead of a
  // negative length.
  size_t last = text.size();
  while (first < last && text[first] <= L' ') ++first;
  while (last > first && text[last - 1] <= L' ') --last;
  return text.substr(first, last - first);
}
