#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "teacher/u_wol.h"

namespace {

TEST(IpToText, MemoryOrderInDecimal) {
  struct Case {
    std::uint8_t bytes[4];
    std::wstring text;
  };
  const Case cases[] = {
      {{192, 168, 1, 20}, L"192.168.1.20"},
      {{10, 0, 0, 1}, L"10.0.0.1"},
      {{0, 0, 0, 0}, L"0.0.0.0"},
      {{255, 255, 255, 255}, L"255.255.255.255"},
  };
  for (const auto& c : cases) {
    std::uint32_t address;
    std::memcpy(&address, c.bytes, sizeof address);
    EXPECT_EQ(IpToText(address), c.text);
  }
}

TEST(MacToText, UpperCasePairsJoinedByDashes) {
  const std::uint8_t bytes[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0xF0, 0xFF};
  EXPECT_EQ(MacToText(bytes, 6), L"00-1A-2B-3C-4D-5E");
  EXPECT_EQ(MacToText(bytes, 8), L"00-1A-2B-3C-4D-5E-F0-FF");
  EXPECT_EQ(MacToText(bytes + 1, 1), L"1A");
  EXPECT_EQ(MacToText(bytes, 0), L"");
}

const HardwareBytes kSix = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0};

TEST(TextToMac, Accepted) {
  struct Case {
    std::wstring text;
    size_t count;
    HardwareBytes bytes;
  };
  const Case cases[] = {
      {L"00-1A-2B-3C-4D-5E", 6, kSix},
      {L"00:1a:2b:3c:4d:5e", 6, kSix},
      {L"00.1A.2B.3C.4D.5E", 6, kSix},
      {L"00-1A-2B-3C-4D-5E-", 6, kSix},  // one trailing separator
      {L"00,1a;2B:3c.4D-5e", 6, kSix},
      {L" \t00-1A-2B-3C-4D-5E\r\n", 6, kSix},
      {L"0a", 1, {0x0A}},
      {L"ff;", 1, {0xFF}},
      {L"01-02-03-04-05-06-07-08", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    HardwareBytes bytes;
    bytes.fill(0x77);
    EXPECT_EQ(TextToMac(c.text, bytes), c.count) << testing::PrintToString(c.text);
    EXPECT_EQ(bytes, c.bytes) << testing::PrintToString(c.text);
  }
}

TEST(TextToMac, Refused) {
  for (const std::wstring text : {
           L"001A2B3C4D5E",                 // no separators
           L"00-1A-2B-3C-4D-5",             // one digit left over
           L"00--1A",                       // two separators
           L"00-1A--",                      // two at the end
           L"-00-1A",
           L"",
           L"0",
           L"01-02-03-04-05-06-07-08-09",  // nine pairs
           L"00-1G-2B",
           L"00 1A",
           L"00-\x0661\x0662",  // digits of another script are not hexadecimal
       }) {
    HardwareBytes bytes;
    bytes.fill(0x77);
    EXPECT_EQ(TextToMac(text, bytes), 0u) << testing::PrintToString(text);
    EXPECT_EQ(bytes, HardwareBytes{}) << testing::PrintToString(text);
  }
}

TEST(MagicPacket, SixFfThenTheAddressSixteenTimes) {
  const std::uint8_t address[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const auto packet = MagicPacket(address, 6);
  ASSERT_EQ(packet.size(), 102u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF) << i;
  for (size_t i = 6; i < packet.size(); ++i) EXPECT_EQ(packet[i], address[(i - 6) % 6]) << i;

  const std::uint8_t eight[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(MagicPacket(eight, 8).size(), 6u + 16 * 8);
  EXPECT_EQ(MagicPacket(eight, 8).back(), 8);
  EXPECT_TRUE(MagicPacket(eight, 0).empty());
  EXPECT_TRUE(MagicPacket(eight, 9).empty());
}

// Whatever the text, an accepted address is at most 8 bytes, its own text
// reads back to the same bytes, and a refusal leaves no bytes behind.
TEST(TextToMacRobustness, RandomTexts) {
  std::mt19937 random(20240611);
  const std::wstring hex = L"0123456789abcdefABCDEF", separators = L",-.:;", noise = L"G -\t\r\n";
  std::uniform_int_distribution<int> pairs(0, 10), digit(0, 21), separator(0, 4), percent(0, 99), code(0, 0xFFFF);
  size_t accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    // Well-formed pairs, then a few faults, so that both outcomes occur.
    std::wstring text;
    for (int n = pairs(random); n > 0; --n) {
      text += hex[digit(random)];
      text += hex[digit(random)];
      text += separators[separator(random)];
    }
    if (!text.empty() && percent(random) < 50) text.pop_back();
    for (wchar_t& c : text) {
      const int roll = percent(random);
      if (roll < 6) {
        c = noise[static_cast<size_t>(roll)];
      } else if (roll < 8) {
        c = static_cast<wchar_t>(code(random));
      }
    }
    HardwareBytes bytes;
    const size_t count = TextToMac(text, bytes);
    ASSERT_LE(count, 8u);
    if (count == 0) {
      EXPECT_EQ(bytes, HardwareBytes{}) << testing::PrintToString(text);
      continue;
    }
    ++accepted;
    HardwareBytes again;
    EXPECT_EQ(TextToMac(MacToText(bytes.data(), count), again), count) << testing::PrintToString(text);
    EXPECT_EQ(again, bytes) << testing::PrintToString(text);
  }
  EXPECT_GT(accepted, 0u);  // the generator must reach the accepting path
}

}  // namespace
