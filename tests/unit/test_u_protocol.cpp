/*
 * Checks the protocol helpers: building and splitting a plain command line, reading a screen size
 * and a frame byte count from an argument, and pulling hosts out of a discovery datagram. A seeded
 * random run checks the shape of any host list that comes back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "teacher/u_common.h"
#include "teacher/u_protocol.h"

namespace {

TEST(PlainLine, BlankAlsoBeforeAnEmptyArgument) {
  // PlainLine always puts one blank after the command, even before an empty argument, and its
  // output splits back into the same parts.
  EXPECT_EQ(PlainLine(L"ECHO", L""), L"ECHO ");
  EXPECT_EQ(PlainLine(L"SAFEWEB", L"https://example.org/a b"), L"SAFEWEB https://example.org/a b");
  std::wstring command, argument;
  SplitCommand(PlainLine(L"NAME", L"PC07"), command, argument);
  EXPECT_EQ(command, L"NAME");
  EXPECT_EQ(argument, L"PC07");
}

TEST(ParseScreenSize, BothNumbersMustBePositive) {
  struct Case {
    std::wstring argument;
    bool ok;
    int width, height;
  };
  // Only "width;height" with two positive decimals passes. A blank before the semicolon, a sign, a
  // third field or a value beyond int makes it fail.
  const Case cases[] = {
      {L"1024;768", true, 1024, 768},
      {L"1;1", true, 1, 1},
      {L"1024x768", false, 0, 0},
      {L";768", false, 0, 0},
      {L"0;768", false, 0, 0},
      {L"1024;0", false, 0, 0},
      {L"1024;", false, 0, 0},
      {L"-1024;768", false, 0, 0},
      {L"1024;768;1", false, 0, 0},        // the height is "768;1", not a number
      {L"99999999999;768", false, 0, 0},   // beyond int counts as not a number
      {L"1024 ;768", false, 0, 0},
      {L"", false, 0, 0},
  };
  for (const auto& c : cases) {
    // The outputs are compared only on success, so this test does not fix what a failed parse
    // leaves in them.
    int width = -5, height = -5;
    EXPECT_EQ(ParseScreenSize(c.argument, width, height), c.ok) << testing::PrintToString(c.argument);
    if (c.ok) {
      EXPECT_EQ(width, c.width) << testing::PrintToString(c.argument);
      EXPECT_EQ(height, c.height) << testing::PrintToString(c.argument);
    }
  }
}

TEST(ParseFrameCount, DecimalKeptWhole) {
  // Anything that is not wholly a decimal number, with an optional minus, gives 0. Values too
  // large for 64 bits saturate instead of wrapping.
  const std::pair<std::wstring, std::int64_t> cases[] = {
      {L"5120", 5120},
      {L"0", 0},
      {L"", 0},
      {L"abc", 0},
      {L"12ab", 0},
      {L"-", 0},
      {L"0x10", 0},
      {L"-5", -5},
      {L"99999999999", 99999999999},
      {L"9223372036854775807", INT64_MAX},
      // Beyond 64 bits the count saturates: still absurd, never mistaken for 0.
      {L"99999999999999999999999", INT64_MAX},
      {L"-99999999999999999999999", INT64_MIN},
  };
  for (const auto& [argument, count] : cases)
    EXPECT_EQ(ParseFrameCount(argument), count) << testing::PrintToString(argument);
  EXPECT_GT(ParseFrameCount(L"99999999999999999999999"), kMaxFrameBytes);
}

TEST(DiscoveryHosts, Datagrams) {
  using Hosts = std::vector<std::wstring>;
  struct Case {
    std::string datagram;
    Hosts hosts;
  };
  // The first line, once trimmed, must be exactly "?" ended by CR LF. Each later line ended by CR
  // LF, once trimmed, is a host until an empty line appears, and an unterminated tail is dropped.
  const Case cases[] = {
      {"?\r\n192.168.1.20\r\n", {L"192.168.1.20"}},
      {"?\r\n192.168.1.20", {}},  // no final CR LF: not used
      {"?\r\n10.0.0.5\r\nstudent-07\r\n192.168.1.20", {L"10.0.0.5", L"student-07"}},
      {"?\r\na\r\n\r\nb\r\n", {L"a"}},  // an empty line ends the list
      {"? \r\n 10.0.0.5\t\r\n", {L"10.0.0.5"}},
      {"!\r\n192.168.1.20\r\n", {}},
      {"??\r\n192.168.1.20\r\n", {}},
      {"?\n192.168.1.20\r\n", {}},
      {"?", {}},
      {"?\r\n", {}},
      {"", {}},
      {"\xBF\r\n192.168.1.20\r\n", {}},  // a non-ASCII byte is not a "?"
  };
  for (const auto& c : cases) EXPECT_EQ(DiscoveryHosts(c.datagram), c.hosts) << testing::PrintToString(c.datagram);
}

TEST(DiscoveryHosts, BytesAreTakenOneByOne) {
  // Each byte becomes one character. NUL stays inside a host, and a byte above ASCII such as 0xE9
  // becomes U+FFFD.
  const char bytes[] = "?\r\nA\0B\r\nh\xE9st\r\n";
  const std::string datagram(bytes, sizeof bytes - 1);
  EXPECT_EQ(DiscoveryHosts(datagram), (std::vector<std::wstring>{std::wstring(L"A\0B", 3), L"h\xFFFDst"}));
}

// Whatever arrives, the hosts are non-empty, trimmed, free of line ends, and
// there are some only when the first line is the question.
TEST(DiscoveryRobustness, RandomDatagrams) {
  std::mt19937 random(20240611);
  const char letters[] = "?\r\n\r\n?\r\n 1.a\0";
  const std::string alphabet(letters, sizeof letters);  // with the NUL
  // pick can reach one past the alphabet, and that value draws a random byte instead. This mixes
  // likely separators with arbitrary bytes.
  std::uniform_int_distribution<int> length(0, 1024), pick(0, static_cast<int>(alphabet.size())), byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string datagram = round % 2 ? "" : "?\r\n";  // half of them ask the question
    // Shifting the length right by round % 5 makes short datagrams common, capping them at 1024,
    // 512, 256, 128 or 64.
    for (int n = length(random) >> (round % 5); n > 0; --n) {
      const int i = pick(random);
      datagram += i < static_cast<int>(alphabet.size()) ? alphabet[i] : static_cast<char>(byte(random));
    }
    const auto hosts = DiscoveryHosts(datagram);
    if (hosts.empty()) continue;
    const size_t end = datagram.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    std::wstring question;
    // Going through unsigned char widens bytes 0x80 to 0xFF to 128 to 255 instead of negative
    // values.
    for (size_t i = 0; i < end; ++i) question += static_cast<wchar_t>(static_cast<unsigned char>(datagram[i]));
    EXPECT_EQ(TrimControlAndBlanks(question), L"?");
    for (const auto& host : hosts) {
      EXPECT_FALSE(host.empty());
      EXPECT_EQ(host, TrimControlAndBlanks(host));
      EXPECT_EQ(host.find(L"\r\n"), std::wstring::npos);
    }
  }
}

}  // namespace
