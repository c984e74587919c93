/*
 * Unit tests for the agent's wire helpers, checked against expected values and, where possible,
 * against the teacher's own functions from teacher/u_protocol.h. They cover line splitting and the
 * line length limit, line encryption, screen sizes, IPv4 text and address stepping, start states,
 * discovery datagrams, wake-on-LAN packets, quoting and control-line tokens.
 */
#include <gtest/gtest.h>

#include "agent/u_agentwire.h"
#include "shared/tqxh2.h"
#include "teacher/u_protocol.h"

namespace agent {
namespace {

TEST(LineReader, CutsLinesWhereverTheBytesBreak) {
  // The teacher's stream arrives in arbitrary pieces; every split of it must
  // give the same lines.
  const std::string stream = "4142\r\n\r\nAB\n43\r\n";
  const std::vector<std::string> expected = {"4142", "", "AB", "43"};
  // Splits run from 0 to stream.size() inclusive, so both the all-in-second-feed and
  // all-in-first-feed cases are tested; Pending() must be 0 after each.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    LineReader reader;
    std::vector<std::string> lines;
    std::string line;
    reader.Feed(stream.data(), split);
    while (reader.Next(line) == LineReader::Result::Line) lines.push_back(line);
    reader.Feed(stream.data() + split, stream.size() - split);
    while (reader.Next(line) == LineReader::Result::Line) lines.push_back(line);
    EXPECT_EQ(lines, expected) << "split at " << split;
    EXPECT_EQ(reader.Pending(), 0u);
  }
}

TEST(LineReader, LimitIsTheTeachersLineLength) {
  struct Case {
    std::size_t bytesBeforeLf;
    bool withLf;
    LineReader::Result expected;
  };
  // The limit is on bytes before the LF: exactly kMaxLineBytes is allowed, one more is TooLong
  // even before an LF arrives, and a full-length line without LF is still only None.
  const Case cases[] = {
      {kMaxLineBytes, true, LineReader::Result::Line},
      {kMaxLineBytes + 1, true, LineReader::Result::TooLong},
      {kMaxLineBytes, false, LineReader::Result::None},
      {kMaxLineBytes + 1, false, LineReader::Result::TooLong},
  };
  for (const auto& c : cases) {
    LineReader reader;
    std::string bytes(c.bytesBeforeLf, 'A');
    if (c.withLf) bytes += '\n';
    reader.Feed(bytes.data(), bytes.size());
    std::string line;
    EXPECT_EQ(reader.Next(line), c.expected) << c.bytesBeforeLf << (c.withLf ? " with LF" : " without LF");
  }
}

TEST(EncodeLine, IsThePlainLineEncryptedWithCrLf) {
  const std::string line = EncodeLine(L"SAFEWEB", L"http://a.test/\xE9", L"1A2B3C4D");
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  // Strips the trailing CR LF, then checks that only uppercase hex remains and that it decrypts to
  // command, blank and argument.
  const std::wstring hex = ByteChars(line.substr(0, line.size() - 2));
  EXPECT_EQ(hex.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  EXPECT_EQ(DecryptText(hex, L"1A2B3C4D"), L"SAFEWEB http://a.test/\xE9");
  // Also an empty argument keeps its blank, as the teacher writes it.
  EXPECT_EQ(DecodeLine(EncodeLine(L"ECHO", L"", kInitialKey).substr(0, 10), kInitialKey), L"ECHO ");
}

TEST(ParseScreen, Cases) {
  struct Case {
    const char* text;
    bool ok;
    int width, height;
  };
  // Each dimension must be a positive number, a lowercase or uppercase x separates exactly two;
  // 16385 is above the accepted width.
  const Case cases[] = {
      {"1024x768", true, 1024, 768}, {"1920X1080", true, 1920, 1080}, {"1x1", true, 1, 1},
      {"1024;768", false, 0, 0},     {"0x768", false, 0, 0},         {"1024x", false, 0, 0},
      {"x768", false, 0, 0},         {"-5x10", false, 0, 0},         {"16385x10", false, 0, 0},
      {"10x10x10", false, 0, 0},
  };
  for (const auto& c : cases) {
    int width = 0, height = 0;
    EXPECT_EQ(ParseScreen(c.text, width, height), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.width, c.height)) << c.text;
    }
  }
}

TEST(IPv4, ParseAndFormat) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // Each valid text is also formatted back and compared, so parsing and FormatIPv4 must round-trip
  // exactly.
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001u}, {"10.77.0.255", 0x0A4D00FFu}, {"0.0.0.0", 0u},
      {"256.0.0.1", std::nullopt}, {"1.2.3", std::nullopt},      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},    {"a.b.c.d", std::nullopt},    {" 1.2.3.4", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIPv4(c.text), c.value) << c.text;
    if (c.value) {
      EXPECT_EQ(FormatIPv4(*c.value), c.text);
    }
  }
  EXPECT_TRUE(IsLoopback(*ParseIPv4("127.255.0.9")));
  EXPECT_FALSE(IsLoopback(*ParseIPv4("128.0.0.1")));
}

TEST(NextHostAddress, SkipsNetworkAndBroadcastParts) {
  // Last octets 0 and 255 are skipped: after .254 the third octet advances and the count restarts
  // at .1, carrying into the second octet at 127.0.255.254.
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.1.1", "127.0.1.2"},
      {"127.0.1.254", "127.0.2.1"},
      {"127.0.1.253", "127.0.1.254"},
      {"127.0.255.254", "127.1.0.1"},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(FormatIPv4(NextHostAddress(*ParseIPv4(from))), to) << from;
}

TEST(StartState, NamesAndSettingValues) {
  // Names are matched case-sensitively and the digits 0, 1 and 2 map to Open, NoInternet and
  // Locked.
  const std::pair<const char*, std::optional<StartState>> cases[] = {
      {"locked", StartState::Locked}, {"2", StartState::Locked},     {"noweb", StartState::NoInternet},
      {"1", StartState::NoInternet},  {"open", StartState::Open},    {"0", StartState::Open},
      {"Locked", std::nullopt},       {"3", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& [text, state] : cases) EXPECT_EQ(ParseStartState(text), state) << text;
}

TEST(Discovery, TheTeacherAnswersExactlyOurAddresses) {
  // Read back by the teacher's own parser of discovery datagrams.
  EXPECT_EQ(DiscoveryHosts(DiscoveryRequest({"127.0.0.9"})), std::vector<std::wstring>{L"127.0.0.9"});
  EXPECT_EQ(DiscoveryHosts(DiscoveryRequest({"10.0.0.2", "10.0.1.2"})),
            (std::vector<std::wstring>{L"10.0.0.2", L"10.0.1.2"}));
  // The answer must be exactly the single byte "@"; a second byte or another character is
  // rejected.
  EXPECT_TRUE(IsDiscoveryAnswer("@", 1));
  EXPECT_FALSE(IsDiscoveryAnswer("@@", 2));
  EXPECT_FALSE(IsDiscoveryAnswer("?", 1));
}

TEST(MagicPacket, Target) {
  const std::vector<std::uint8_t> mac = *ParseHardwareAddress("00-1A-2B-3C-4D-5E");
  // A wake-on-LAN packet: six 0xFF bytes then sixteen copies of the MAC, 102 bytes in all.
  std::vector<std::uint8_t> packet(6, 0xFF);
  for (int i = 0; i < 16; ++i) packet.insert(packet.end(), mac.begin(), mac.end());
  EXPECT_EQ(MagicPacketTarget(packet.data(), packet.size()), mac);

  // Four extra trailing bytes are still accepted, while one byte too few is rejected.
  auto withPassword = packet;
  withPassword.insert(withPassword.end(), {1, 2, 3, 4});
  EXPECT_EQ(MagicPacketTarget(withPassword.data(), withPassword.size()), mac);

  EXPECT_EQ(MagicPacketTarget(packet.data(), packet.size() - 1), std::nullopt);
  auto badCopy = packet;
  // Flips a bit in the third byte of the sixteenth MAC copy, at offset 6 + 90 + 2.
  badCopy[6 + 6 * 15 + 2] ^= 1;
  EXPECT_EQ(MagicPacketTarget(badCopy.data(), badCopy.size()), std::nullopt);
  auto badHeader = packet;
  badHeader[5] = 0xFE;
  EXPECT_EQ(MagicPacketTarget(badHeader.data(), badHeader.size()), std::nullopt);

  EXPECT_EQ(ParseHardwareAddress("00:1a:2b:3c:4d:5e"), mac);
  // Only six two-digit groups are accepted; dashes and colons both work and case does not matter.
  for (const char* bad : {"00-1A-2B-3C-4D", "00-1A-2B-3C-4D-5E-6F", "00-1A-2B-3C-4D-5G", "001A2B3C4D5E12345"})
    EXPECT_EQ(ParseHardwareAddress(bad), std::nullopt) << bad;
}

TEST(TextForms, QuoteJsonAndEntries) {
  EXPECT_EQ(Quote("SAFEWEB a \"b\" \\c"), "\"SAFEWEB a \\\"b\\\" \\\\c\"");
  EXPECT_EQ(Quote(std::string("\r\x01\xE9", 3)), "\"\\x0D\\x01\\xE9\"");
  EXPECT_EQ(JsonString(std::string("a\"\n\xE9", 4)), "\"a\\\"\\u000a\\u00e9\"");
  EXPECT_EQ(CommandEntry(L"LOGIN", L""), "LOGIN");
  EXPECT_EQ(CommandEntry(L"SAFEWEB", L"http://x"), "SAFEWEB http://x");
}

TEST(ControlTokens, AttributesNumbersAndHex) {
  // Splitting uses spaces, tabs and a trailing CR as separators and drops the empty pieces.
  EXPECT_EQ(Tokens("  add\tPC07  fps=5 \r"), (std::vector<std::string>{"add", "PC07", "fps=5"}));
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string error;
  // Attributes start at index 2, after the command and name; a repeated key, an empty key or a
  // word without '=' fails.
  EXPECT_TRUE(ParseAttributes({"add", "PC", "a=1", "b="}, 2, attributes, error));
  EXPECT_EQ(attributes, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", ""}}));
  EXPECT_FALSE(ParseAttributes({"add", "PC", "a=1", "a=2"}, 2, attributes, error));
  EXPECT_FALSE(ParseAttributes({"add", "PC", "=1"}, 2, attributes, error));
  EXPECT_FALSE(ParseAttributes({"add", "PC", "fps"}, 2, attributes, error));

  EXPECT_EQ(ParseNumber("42", 1, 100), 42);
  // Only plain decimal digits within the given range pass; 0 and 101 fall outside 1..100.
  for (const char* bad : {"", "0", "101", "4 2", "0x10", "1e3"}) EXPECT_EQ(ParseNumber(bad, 1, 100), std::nullopt) << bad;

  EXPECT_EQ(ParseHexBytes("0d0AfF"), std::string("\r\n\xFF", 3));
  // The count of hex digits must be even and a sign is not a digit.
  for (const char* bad : {"0", "0G", "+1"}) EXPECT_EQ(ParseHexBytes(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace agent
