/*
 * Checks the shared text helpers: shortening version strings, writing and reading hexadecimal,
 * adding a trailing backslash, appending text and filling place holders in format strings. Each
 * test feeds fixed inputs and compares the result with exact expected text. The hex reader must
 * also reject malformed input with one fixed conversion error message.
 */
#include <gtest/gtest.h>

#include "shared/tqformat.h"
#include "shared/tqutils.h"

namespace {

TEST(VersionText, ShortVersionText) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"1.2.3.4", L"1.2"}, {L"10.0", L"10.0"}, {L"7", L"7"}, {L"", L""},
      {L"2.1.7.27", L"2.1"}, {L"3.10.0.5", L"3.10"}, {L"1.", L"1."}, {L".5.6", L".5"},
  };
  for (const auto& [version, expected] : cases) EXPECT_EQ(ShortVersionText(version), expected) << version;
}

// The sign goes into the top bit and the magnitude into the rest, not two's complement. So -1 is
// 0x80000000 | 1, written "80000001", and -0x12345678 gives 0x80000000 | 0x12345678, written
// "92345678". INT32_MIN has no positive magnitude and reads "80000000".
TEST(HexText, LongToHexIsSignAndMagnitude) {
  const std::pair<std::int32_t, std::wstring> cases[] = {
      {0, L"00000000"},          {255, L"000000FF"},       {2147483647, L"7FFFFFFF"},
      {-1, L"80000001"},         {INT32_MIN, L"80000000"}, {0x12AB, L"000012AB"},
      {-0x12345678, L"92345678"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(LongToHex(value), expected) << value;
}

TEST(HexText, WritersUseUpperCaseDigits) {
  EXPECT_EQ(HexDigitChar(10), L'A');
  EXPECT_EQ(HexDigitChar(0x1F), L'F');  // only the low four bits count
  EXPECT_EQ(ByteToHex(0xAB), L"AB");
  EXPECT_EQ(WordToHex(0x0C0D), L"0C0D");
}

TEST(HexText, HexToByteReadsEitherCase) {
  EXPECT_EQ(HexToByte(L"ff"), 255);
  EXPECT_EQ(HexToByte(L"0A"), 10);
  EXPECT_EQ(HexToByte(L"Ab"), 0xAB);
}

TEST(HexText, BadHexRaisesConversionError) {
  // Exactly two hex digits are accepted. Empty text, one or three characters, a space or a sign
  // each raise EConvertError with the same message.
  for (const std::wstring bad : {L"", L"F", L"FFF", L"0G", L"g0", L" 1", L"1-"}) {
    try {
      HexToByte(bad);
      ADD_FAILURE() << "no error for " << testing::PrintToString(bad);
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Hexadecimal conversion error");
    }
  }
  EXPECT_THROW(HexDigitValue(L'x'), EConvertError);
}

TEST(TextHelpers, WithTrailingBackslashAndAppendText) {
  // Empty text gets no backslash, and a path that already ends in one is not given a second.
  EXPECT_EQ(WithTrailingBackslash(L""), L"");
  EXPECT_EQ(WithTrailingBackslash(L"C:\\Program Files"), L"C:\\Program Files\\");
  EXPECT_EQ(WithTrailingBackslash(L"C:\\"), L"C:\\");
  std::wstring text = L"ab";
  AppendText(L"cd", text);
  EXPECT_EQ(text, L"abcd");
}

TEST(FormatText, PlaceHoldersTakeTheArgumentsInOrderAndNeverMore) {
  EXPECT_EQ(FormatText(L"%s (version %s)", {L"Velmora setup", L"1.0.0.1"}), L"Velmora setup (version 1.0.0.1)");
  EXPECT_EQ(FormatText(L"port %d (TCP+UDP)", {L"55120"}), L"port 55120 (TCP+UDP)");
  // %% writes one percent sign and takes no argument. The three %s after it get "a", then nothing,
  // then nothing, which leaves two trailing spaces.
  EXPECT_EQ(FormatText(L"100%% %s %s %s", {L"a"}), L"100% a  ");  // missing arguments stay empty
  EXPECT_EQ(FormatText(L"%x %", {L"a"}), L"%x %");                 // unknown or cut place holders stay as text
  EXPECT_EQ(FormatText(L"no place holder", {L"a"}), L"no place holder");
}

}  // namespace
