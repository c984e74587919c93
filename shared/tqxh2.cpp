/*
 * Turns text into keyed, scrambled hexadecimal and back. EncryptText scrambles a copy and spells
 * each character's low 8 bits as two digits. DecryptText reads the digits back and scrambles
 * again, which undoes the first scramble because the key stream never depends on the text's
 * contents.
 */
#include "shared/tqxh2.h"

#include <stdexcept>

namespace {

unsigned Low8(wchar_t c) { return static_cast<unsigned>(c) & 0xFFu; }

// This decoder must never raise, unlike the digit readers of tqutils.
unsigned LenientDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return 0;
}

constexpr wchar_t kDigits[] = L"0123456789ABCDEF";

}  // namespace

void ScrambleChars(wchar_t* buffer, int n, const std::wstring& key) {
  if (n <= 0) return;
  if (key.empty()) throw std::invalid_argument("empty cipher key");
  const unsigned keyLength = static_cast<unsigned>(key.size());
  for (unsigned i = 1; i <= static_cast<unsigned>(n); ++i) {
    // The pad byte comes from the key character, the length n, the key length and the 1-based
    // position. For n = 3 and a two-character key, position 1 adds 3 + 2 + 1 = 6 to the first key
    // character's low byte, modulo 256. XORing twice restores the low byte.
    const unsigned k = (Low8(key[(i - 1) % keyLength]) + static_cast<unsigned>(n) + keyLength + i) & 0xFFu;
    buffer[i - 1] = static_cast<wchar_t>(Low8(buffer[i - 1]) ^ k);
  }
}

std::wstring TextToHex(const std::wstring& text) {
  std::wstring hex;
  hex.reserve(text.size() * 2);
  for (wchar_t c : text) {
    hex.push_back(kDigits[(Low8(c) >> 4) & 0xF]);
    hex.push_back(kDigits[Low8(c) & 0xF]);
  }
  return hex;
}

std::wstring HexToText(const std::wstring& hex) {
  // An odd length gives empty text, so DecryptText then returns empty without even checking the
  // key.
  if (hex.size() % 2 != 0) return {};
  std::wstring text(hex.size() / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(16 * LenientDigitValue(hex[2 * i]) + LenientDigitValue(hex[2 * i + 1]));
  return text;
}

std::wstring EncryptText(const std::wstring& text, const std::wstring& key) {
  std::wstring copy = text;
  ScrambleChars(copy.data(), static_cast<int>(copy.size()), key);
  return TextToHex(copy);
}

std::wstring DecryptText(const std::wstring& hex, const std::wstring& key) {
  std::wstring text = HexToText(hex);
  ScrambleChars(text.data(), static_cast<int>(text.size()), key);
  return text;
}

std::wstring ByteChars(const std::string& bytes) {
  std::wstring chars(bytes.size(), L'\0');
  for (size_t i = 0; i < bytes.size(); ++i) chars[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  return chars;
}

std::string CharBytes(const std::wstring& chars) {
  std::string bytes(chars.size(), '\0');
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<char>(Low8(chars[i]));
  return bytes;
}
