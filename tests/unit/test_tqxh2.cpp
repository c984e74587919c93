/*
 * Tests the line cipher, which XORs each character with a key stream built from the key, the text
 * length and the position, and carries the result as hexadecimal text. The stream is read back
 * directly by scrambling zeros, so its formula can be checked number by number. Round trips then
 * check that EncryptText and DecryptText undo each other over varied keys and lengths.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "shared/tqxh2.h"

namespace {

// The key stream k(i) is recovered by scrambling a text of zeros: 0 XOR k = k.
std::wstring KeyStream(int n, const std::wstring& key) {
  std::wstring zeros(n, L'\0');
  ScrambleChars(zeros.data(), n, key);
  return zeros;
}

struct KeyStreamCase {
  int n;
  std::wstring key;
  std::vector<int> offsets;  // k(i) - c(key index)
};

// The offsets encode k(i) = c + n + L + i, with i counted from 1 and L the key length. For "abc"
// and n = 3, position 1 adds 3 + 3 + 1 = 7.
TEST(LineCipher, KeyStreamMatchesWorkedTable) {
  const std::wstring key3 = L"abc", key8 = L"TorvikNB";
  const KeyStreamCase cases[] = {
      {3, key3, {7, 8, 9}},
      {5, key3, {9, 10, 11, 12, 13}},
      {2, key8, {11, 12}},
  };
  for (const auto& c : cases) {
    const std::wstring stream = KeyStream(c.n, c.key);
    for (int i = 0; i < c.n; ++i) {
      // The key character is taken cyclically by zero-based index, and only the low byte of the
      // sum is kept.
      const unsigned expected = (static_cast<unsigned>(c.key[i % c.key.size()]) + c.offsets[i]) & 0xFF;
      EXPECT_EQ(static_cast<unsigned>(stream[i]), expected) << "n=" << c.n << " i=" << i + 1;
    }
  }
}

TEST(LineCipher, KeyStreamWrapsModulo256BeforeXor) {
  // 0xFF + n + L + i exceeds 255 at every position.
  const std::wstring stream = KeyStream(2, L"\xFF");
  EXPECT_EQ(static_cast<unsigned>(stream[0]), (0xFFu + 2 + 1 + 1) & 0xFF);
  EXPECT_EQ(static_cast<unsigned>(stream[1]), (0xFFu + 2 + 1 + 2) & 0xFF);
}

TEST(LineCipher, HexForms) {
  EXPECT_EQ(TextToHex(L"abc"), L"616263");
  EXPECT_EQ(HexToText(L"616263"), L"abc");
  EXPECT_EQ(TextToHex(L""), L"");
  EXPECT_EQ(HexToText(L"616"), L"");                 // odd length
  EXPECT_EQ(HexToText(L"0G"), std::wstring(1, L'\0'));  // non-digit counts as 0
  EXPECT_EQ(HexToText(L"4a4A"), L"JJ");
  // TextToHex writes only the low byte of each character, so 0x10D becomes "0D".
  EXPECT_EQ(TextToHex(std::wstring(1, wchar_t(0x10D))), L"0D");
}

TEST(LineCipher, RoundTripForManyKeysAndLengths) {
  const std::wstring keys[] = {L"TorvikNB", L"K", L"0123ABCD", std::wstring(300, L'\xFE')};
  std::wstring text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<wchar_t>((i * 37 + 11) % 256));
  for (const auto& key : keys) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{200}}) {
      const std::wstring plain = text.substr(0, length);
      const std::wstring hex = EncryptText(plain, key);
      ASSERT_EQ(hex.size(), 2 * length);
      EXPECT_EQ(DecryptText(hex, key), plain);
      // Hex digits are read in either case, so the lowercased cipher text must decrypt to the same
      // plain text.
      std::wstring lower = hex;
      for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
      EXPECT_EQ(DecryptText(lower, key), plain);
    }
  }
}

TEST(LineCipher, KeyLongerThanTextUsesOnlyItsFirstCharacters) {
  // Same length and same first n key characters give the same stream... except
  // that L is part of the stream, so compare against the formula directly.
  const std::wstring stream = KeyStream(2, L"ABCDEFGH");
  EXPECT_EQ(static_cast<unsigned>(stream[0]), (L'A' + 2 + 8 + 1) & 0xFFu);
  EXPECT_EQ(static_cast<unsigned>(stream[1]), (L'B' + 2 + 8 + 2) & 0xFFu);
}

TEST(LineCipher, CharactersAbove255KeepTheirLowByte) {
  const std::wstring plain(1, wchar_t(0x10D));
  EXPECT_EQ(DecryptText(EncryptText(plain, L"TorvikNB"), L"TorvikNB"), std::wstring(1, wchar_t(0x0D)));
}

// With empty text the key is never used. An empty key therefore raises std::invalid_argument only
// when there is at least one character to process.
TEST(LineCipher, EmptyKeyIsAnErrorOnlyForNonEmptyText) {
  EXPECT_THROW(EncryptText(L"x", L""), std::invalid_argument);
  EXPECT_THROW(DecryptText(L"41", L""), std::invalid_argument);
  EXPECT_EQ(EncryptText(L"", L""), L"");
  EXPECT_EQ(DecryptText(L"", L""), L"");
}

}  // namespace
