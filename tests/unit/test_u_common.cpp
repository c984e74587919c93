/*
 * Table-driven checks of the shared text helpers: a command line split at its first blank, fields
 * cut one at a time off the front of a text, a switch matched, and a typed web address completed.
 * Each case loop puts its input in the failure message, so the failing row can be picked out.
 */
#include <gtest/gtest.h>

#include "teacher/u_common.h"

namespace {

TEST(SplitCommand, Cases) {
  struct Case {
    std::wstring line, command, argument;
  };
  const Case cases[] = {
      {L"NAME PC07", L"NAME", L"PC07"},
      {L"ECHO ", L"ECHO", L""},
      {L"SCSTART  1024;768 \t", L"SCSTART", L"1024;768"},
      {L"\tNAME  a b ", L"NAME", L"a b"},
      {L"LOGIN", L"LOGIN", L""},
      {L"\tLOGIN\r", L"\tLOGIN\r", L""},  // no blank: the line is kept unchanged
      {L"", L"", L""},
      {L" ", L"", L""},
  };
  for (const auto& c : cases) {
    // Both outputs start as "old", so the rows that expect empty strings show that SplitCommand
    // overwrites each output rather than leaving it alone when nothing is found.
    std::wstring command = L"old", argument = L"old";
    SplitCommand(c.line, command, argument);
    EXPECT_EQ(command, c.command) << testing::PrintToString(c.line);
    EXPECT_EQ(argument, c.argument) << testing::PrintToString(c.line);
  }
}

TEST(CutField, CutsUpToTheSeparatorAndTrims) {
  // Each call removes one field and its separator from the front and trims the field. The fourth
  // call meets CR LF at once, so it yields an empty field and leaves "rest".
  std::wstring text = L"?\r\n 192.168.1.20 \r\nhost\r\n\r\nrest";
  std::wstring field;
  CutField(text, L"\r\n", field);
  EXPECT_EQ(field, L"?");
  CutField(text, L"\r\n", field);
  EXPECT_EQ(field, L"192.168.1.20");
  CutField(text, L"\r\n", field);
  EXPECT_EQ(field, L"host");
  CutField(text, L"\r\n", field);
  EXPECT_EQ(field, L"");
  EXPECT_EQ(text, L"rest");
}

TEST(CutField, MissingSeparatorEmptiesBoth) {
  std::wstring text = L"192.168.1.20", field = L"old";
  CutField(text, L"\r\n", field);
  EXPECT_EQ(field, L"");
  EXPECT_EQ(text, L"");
}

TEST(CutField, RosterFieldSeparator) {
  std::wstring text = L"PC07;1;0;;00-11-22-33-44-55;";
  std::wstring field;
  CutField(text, L";", field);
  EXPECT_EQ(field, L"PC07");
  EXPECT_EQ(text, L"1;0;;00-11-22-33-44-55;");
}

}  // namespace

namespace {

TEST(IsSwitch, EitherPrefixAnyCase) {
  // A switch passes only as "/" or "-" followed by exactly the name, in any letter case. A doubled
  // prefix, extra letters or a bare prefix fail.
  const std::pair<std::wstring, bool> cases[] = {
      {L"/ADMIN", true},   {L"-admin", true},   {L"/Admin", true}, {L"ADMIN", false},
      {L"//ADMIN", false}, {L"/ADMINX", false}, {L"-", false},     {L"", false},
  };
  for (const auto& [argument, expected] : cases) EXPECT_EQ(IsSwitch(argument, L"ADMIN"), expected) << argument.size();
}

}  // namespace

TEST(SafeWebAddressOf, SchemeAddedOnlyWithoutSeparatorBlanksKept) {
  const struct {
    const wchar_t* typed;
    const wchar_t* sent;
  } cases[] = {
      {L"example.org", L"http://example.org"},
      {L"https://example.org/a", L"https://example.org/a"},
      {L"ftp://files", L"ftp://files"},
      {L"see http://x", L"see http://x"},  // "://" anywhere counts
      {L" example.org", L"http:// example.org"},
      {L"example.org ", L"http://example.org "},
      {L"   ", L""},
      {L"\t\r\n", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeWebAddressOf(c.typed), c.sent) << c.typed;
}
