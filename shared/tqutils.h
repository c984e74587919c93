// The portable helpers of tqutils: version text, hexadecimal text and two
// text helpers. The operations that touch Windows are in tqutils_win.h.
#pragma once
#include <cstdint>
#include <string>

#include "shared/tqerror.h"

// Raised by the hexadecimal readers.
class EConvertError : public ELocalizedError {
 public:
  static constexpr int kHexConversionErrorId = 65000;
  EConvertError() : ELocalizedError(kHexConversionErrorId, "Hexadecimal conversion error") {}
};

// The text before the second "."; the whole text when there is none.
std::wstring ShortVersionText(const std::wstring& version);

wchar_t HexDigitChar(unsigned value);
std::wstring ByteToHex(std::uint8_t value);
std::wstring WordToHex(std::uint16_t value);
// Sign and magnitude, not two's complement: -1 gives 80000001.
std::wstring LongToHex(std::int32_t value);
int HexDigitValue(wchar_t c);                  // throws EConvertError
std::uint8_t HexToByte(const std::wstring& text);  // throws EConvertError

// Removes leading and trailing characters of code 32 or lower.
std::wstring TrimControlAndBlanks(const std::wstring& text);

void AppendText(const std::wstring& text, std::wstring& variable);
std::wstring WithTrailingBackslash(const std::wstring& path);
