/*
 * Checks the roster code: the natural order that splits a name into a text prefix and a trailing
 * number and finds where a name belongs, the semicolon-separated file written by RosterFileText
 * and read by ParseRosterFile, the making safe of announced names, the status and colour of a list
 * line, and the keep-alive rotation. Two seeded random runs compare PlaceOfName with a plain
 * linear reading of its rule and check that any parsed file survives being written and read again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "teacher/u_roster.h"

namespace {

TEST(NaturalOrder, SplitTrailingNumber) {
  struct Case {
    std::wstring name, prefix;
    std::int32_t number;
  };
  // Trailing digits become the number only when their value fits in 32 bits. Otherwise the number
  // is 0 but the digits still leave the prefix, as with "PC2147483648". Leading zeros do not count
  // against the fit, digits followed by other text stay in the prefix, and a minus sign stays in
  // the prefix.
  const Case cases[] = {
      {L"PC07", L"PC", 7},
      {L"PC", L"PC", 0},
      {L"", L"", 0},
      {L"123", L"", 123},
      {L"PC-5", L"PC-", 5},
      {L"Room2PC", L"Room2PC", 0},
      {L"PC2147483647", L"PC", 2147483647},
      {L"PC2147483648", L"PC", 0},
      {L"PC123456789012", L"PC", 0},  // twelve digits
      {L"PC000000000007", L"PC", 7},  // only the value has to fit
  };
  for (const auto& c : cases) {
    const NameParts parts = SplitTrailingNumber(c.name);
    EXPECT_EQ(parts.Prefix, c.prefix) << testing::PrintToString(c.name);
    EXPECT_EQ(parts.Number, c.number) << testing::PrintToString(c.name);
  }
}

RosterPlace Place(const std::vector<std::wstring>& names, const std::wstring& name) {
  // PlaceOfName is given the entry count and a function that returns the name at an index, so here
  // it searches a plain vector.
  return PlaceOfName(names.size(), name, [&](size_t i) -> const std::wstring& { return names[i]; });
}

// Names announced one after another: a name already listed stays once.
std::vector<std::wstring> Added(const std::vector<std::wstring>& order) {
  std::vector<std::wstring> names;
  for (const auto& name : order) {
    const RosterPlace place = Place(names, name);
    // A new name goes in at the returned index, and an existing one is skipped, which is why
    // repeats appear only once.
    if (!place.Exists) names.insert(names.begin() + static_cast<std::ptrdiff_t>(place.Index), name);
  }
  return names;
}

TEST(NaturalOrder, AddingBuildsTheListInOrder) {
  // "PC" counts as number 0 and comes before "PC1". Numbers compare by value, so "PC10" follows
  // "PC2".
  EXPECT_EQ(Added({L"PC10", L"PC2", L"PC1", L"Teacher", L"PC"}),
            (std::vector<std::wstring>{L"PC", L"PC1", L"PC2", L"PC10", L"Teacher"}));
  // Prefixes compare ordinally and case-sensitively, so "PCA" comes before "pc3", and the shorter
  // prefix "PC" comes first.
  EXPECT_EQ(Added({L"pc3", L"PC20", L"PCA", L"PC"}), (std::vector<std::wstring>{L"PC", L"PC20", L"PCA", L"pc3"}));
  EXPECT_EQ(Added({L"PC2", L"PC1", L"PC2", L"PC1"}), (std::vector<std::wstring>{L"PC1", L"PC2"}));
}

TEST(NaturalOrder, SortsAfter) {
  struct Case {
    std::wstring existing, name;
    bool after;
  };
  // SortsAfter(existing, name) is true when name belongs after existing. A number that overflowed
  // reads as 0, so "PC123456789012" ties with "PC" and sorts before "PC1".
  const Case cases[] = {
      {L"PC07", L"PC7", false},  {L"PC7", L"PC07", false},  // equal prefix and number: never after
      {L"PC20", L"pc3", true},   {L"pc3", L"PC20", false},  // ordinal, case-sensitive
      {L"PC", L"PCA", true},     {L"PCA", L"PC", false},    // the shorter prefix is the smaller
      {L"PC9", L"PC10", true},   {L"PC10", L"PC9", false},
      {L"PC1", L"PC123456789012", false}, {L"PC123456789012", L"PC1", true},
      {L"PC", L"PC123456789012", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SortsAfter(c.existing, c.name), c.after)
        << testing::PrintToString(c.existing) << " then " << testing::PrintToString(c.name);
}

TEST(NaturalOrder, PlaceOfAName) {
  struct Case {
    std::vector<std::wstring> names;
    std::wstring name;
    size_t index;
    bool exists;
  };
  // A name that ties with entries but is not among them goes before the first tie. An exact match
  // reports its own index with Exists set. "pc7" goes after every upper-case prefix.
  const Case cases[] = {
      {{}, L"PC1", 0, false},
      {{L"PC1", L"PC2"}, L"PC3", 2, false},
      {{L"PC05", L"PC07", L"PC09"}, L"PC7", 1, false},  // equal names go just before the existing one
      {{L"PC5", L"PC7", L"PC9"}, L"PC07", 1, false},
      {{L"PC7", L"PC07", L"PC007"}, L"PC007", 2, true},  // the exact name, at the end of a run of equals
      {{L"PC7", L"PC07", L"PC8"}, L"pc7", 3, false},     // letter case counts
      {{L"PC", L"PC0", L"PC123456789012", L"PCA"}, L"PC123456789012", 2, true},  // all numbered 0
  };
  for (const auto& c : cases) {
    const RosterPlace place = Place(c.names, c.name);
    EXPECT_EQ(place.Index, c.index) << testing::PrintToString(c.name) << " in " << testing::PrintToString(c.names);
    EXPECT_EQ(place.Exists, c.exists) << testing::PrintToString(c.name) << " in " << testing::PrintToString(c.names);
  }
}

// The roster's rule read straight from the whole list: the exact name
// searched from the last entry to the first, else the first entry that the
// new name does not sort after.
RosterPlace LinearPlace(const std::vector<std::wstring>& names, const std::wstring& name) {
  // The loop test decrements after comparing, so the body sees size - 1 down to 0, and an empty
  // list skips the loop without wrapping round.
  for (size_t i = names.size(); i-- > 0;)
    if (names[i] == name) return {i, true};
  // With no exact match, the place is the first entry the name does not sort after, or else the
  // end of the list.
  for (size_t i = 0; i < names.size(); ++i)
    if (!SortsAfter(names[i], name)) return {i, false};
  return {names.size(), false};
}

// Names that tie in the order (same prefix and number), differ only in
// letter case, start one another, overflow to 0 or have no prefix, added
// in many orders, with repeats: before every addition, every one of them
// stands where the linear rule puts it.
TEST(NaturalOrder, SearchAgreesWithTheLinearRule) {
  // "PC7" and "PC10" appear twice, so every round also offers names that are already in the list.
  const std::vector<std::wstring> table = {
      L"PC7",          L"PC07",     L"PC007", L"pc7", L"Pc7",  L"PC",  L"PC0",     L"PC123456789012",
      L"PC2147483648", L"PC10",     L"PC9",   L"PCA", L"P",    L"",    L"7",       L"07",
      L"Teacher",      L"Teacher2", L"PC-1",  L"PC1", L"PC01", L"PC2", L"ROOM2PC", L"PC2147483647",
      L"PC7",          L"PC10"};
  std::mt19937 random(20261212);
  for (int round = 0; round < 50; ++round) {
    // Round 0 adds names in table order, round 1 in reverse, and the rest in orders shuffled from
    // the fixed seed, so a failure repeats.
    std::vector<std::wstring> order = table;
    if (round == 1) std::reverse(order.begin(), order.end());
    if (round > 1) std::shuffle(order.begin(), order.end(), random);
    std::vector<std::wstring> names;
    for (const auto& next : order) {
      for (const auto& name : table) {
        // Before each addition, every table name, listed or not, is placed both ways, over lists
        // of each length from empty to full.
        const RosterPlace fast = Place(names, name), linear = LinearPlace(names, name);
        ASSERT_EQ(std::make_pair(fast.Index, fast.Exists), std::make_pair(linear.Index, linear.Exists))
            << testing::PrintToString(name) << " in " << testing::PrintToString(names);
      }
      // The list grows by the linear rule, so the lists being searched never depend on the code
      // under test.
      const RosterPlace place = LinearPlace(names, next);
      if (!place.Exists) names.insert(names.begin() + static_cast<std::ptrdiff_t>(place.Index), next);
    }
  }
}

TComputer Computer(std::wstring name, std::wstring address, bool unlocked, bool disabled, std::wstring web) {
  TComputer computer;
  computer.Name = std::move(name);
  computer.HardwareAddress = std::move(address);
  computer.Unlocked = unlocked;
  computer.InternetDisabled = disabled;
  computer.SafeWebAddress = std::move(web);
  return computer;
}

void ExpectRecord(const RosterRecord& record, const TComputer& computer) {
  EXPECT_EQ(record.Name, computer.Name);
  EXPECT_EQ(record.HardwareAddress, computer.HardwareAddress);
  EXPECT_EQ(record.Unlocked, computer.Unlocked);
  EXPECT_EQ(record.InternetDisabled, computer.InternetDisabled);
  EXPECT_EQ(record.SafeWebAddress, computer.SafeWebAddress);
}

TEST(RosterFile, WritesTheKnownLine) {
  const TComputer pc07 = Computer(L"PC07", L"00-1A-2B-3C-4D-5E", true, false, L"");
  // A record is the name, hardware address, unlocked flag, internet-disabled flag and safe-web
  // address, each followed by ";". True is written as -1 and false as 0, and CR LF ends the line.
  // No computers give empty text.
  EXPECT_EQ(RosterFileText({&pc07}), L"PC07;00-1A-2B-3C-4D-5E;-1;0;;\r\n");
  EXPECT_EQ(RosterFileText({}), L"");
}

TEST(RosterFile, RoundTrip) {
  const TComputer computers[] = {
      Computer(L"PC07", L"00-1A-2B-3C-4D-5E", true, false, L""),
      Computer(L"PC08", L"", false, true, L""),
      Computer(L"Teacher PC", L"00-1A-2B-3C-4D-5F", false, false, L"https://example.org/quiz"),
  };
  const auto records = ParseRosterFile(RosterFileText({&computers[0], &computers[1], &computers[2]}));
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) ExpectRecord(records[i], computers[i]);
}

TEST(RosterFile, SafeWebAddressIsCutAtItsFirstSemicolon) {
  // The address is written unchanged, so its own ";" ends the field when read back and "b=2" is
  // lost.
  const TComputer pc = Computer(L"PC1", L"", false, false, L"https://example.org/?a=1;b=2");
  const auto records = ParseRosterFile(RosterFileText({&pc}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].SafeWebAddress, L"https://example.org/?a=1");
}

TEST(RosterFile, ReadingRules) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> names;
  };
  // Reading stops at the first empty or blank-only line and ignores a last line without CR LF.
  // Records with an empty name are skipped but reading goes on; a name with no ";" after it is
  // empty too. A lone LF stays inside the line.
  const Case cases[] = {
      {L"PC1;;0;-1;;\r\nPC2;;0;-1;;", {L"PC1"}},                   // the last line lacks CR LF
      {L"PC1;;0;-1;;\r\n\r\nPC2;;0;-1;;\r\n", {L"PC1"}},           // an empty line ends reading
      {L"PC1;;0;-1;;\r\n  \t\r\nPC2;;0;-1;;\r\n", {L"PC1"}},       // so does a line of blanks
      {L";AA;-1;0;;\r\n  ;;\r\nPC2\r\nPC3;\r\n", {L"PC3"}},        // nameless records are skipped
      {L"PC1;\nPC2;\r\n", {L"PC1"}},                                // a lone LF is not a line end
      {L"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> names;
    for (const auto& record : ParseRosterFile(c.text)) names.push_back(record.Name);
    EXPECT_EQ(names, c.names) << testing::PrintToString(c.text);
  }
}

TEST(RosterFile, FieldsAreTrimmedAndAMissingSemicolonEmptiesTheRest) {
  // Fields are trimmed of blanks and tabs, and "TRUE" reads as true.
  const auto records = ParseRosterFile(L" PC1 \t; 00-11 ; -1 ; TRUE ; web ;\r\nPC2;00-22;-1\r\nPC3;00-33;-1;-1\r\n");
  ASSERT_EQ(records.size(), 3u);
  ExpectRecord(records[0], Computer(L"PC1", L"00-11", true, true, L"web"));
  // "-1" without its ";" is lost, and with it everything after.
  ExpectRecord(records[1], Computer(L"PC2", L"00-22", false, false, L""));
  // A missing internet field means enabled, unlike a new entry's default.
  ExpectRecord(records[2], Computer(L"PC3", L"00-33", true, false, L""));
}

TEST(RosterFile, RosterBool) {
  // Any whole decimal number is true unless its value is 0, however large the number is. Otherwise
  // only "true" in any letter case counts, so "yes", "", "-" and "1x" are false.
  const std::pair<std::wstring, bool> cases[] = {
      {L"-1", true},   {L"1", true},     {L"0", false},     {L"00", false},  {L"42", true},   {L"-0", false},
      {L"True", true}, {L"tRUE", true},  {L"False", false}, {L"yes", false}, {L"", false},   {L"-", false},
      {L"1x", false},  {L"99999999999999999999", true},
  };
  for (const auto& [field, expected] : cases) EXPECT_EQ(RosterBool(field), expected) << testing::PrintToString(field);
}

TEST(RosterSafeName, ReplacesWhatWouldBreakTheFile) {
  // Semicolons and control characters below 0x20, including CR, LF and tab, become "_" one for
  // one. 0x7F is kept, and outer blanks are trimmed.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"PC07", L"PC07"},
      {L"PC;07", L"PC_07"},
      {L"PC\r\nEVIL;;-1;0;;", L"PC__EVIL__-1_0__"},
      {L"a\tb\x1F" L"c\x7F", L"a_b_c\x7F"},
      {L" PC 07 ", L"PC 07"},
      {L"", L""},
  };
  for (const auto& [announced, safe] : cases)
    EXPECT_EQ(RosterSafeName(announced), safe) << testing::PrintToString(announced);
}

TEST(RosterSafeName, AHostileNameComesBackAsExactlyOneEntry) {
  // Each name, made safe, is written before an ordinary entry, and reading must give both back
  // unchanged. This shows that the safe name can neither split its line nor end the file early.
  for (const std::wstring announced : {L"PC;07", L"PC\r\nEVIL;;-1;0;;", L"X\r\n\r\nY", L"\r\nPC\n;\r"}) {
    const TComputer hostile = Computer(RosterSafeName(announced), L"", true, false, L"");
    const TComputer next = Computer(L"PC08", L"", false, true, L"");
    const auto records = ParseRosterFile(RosterFileText({&hostile, &next}));
    ASSERT_EQ(records.size(), 2u) << testing::PrintToString(announced);
    ExpectRecord(records[0], hostile);
    ExpectRecord(records[1], next);
  }
}

TEST(ListLine, StatusAndColour) {
  int anything = 0;  // stands for a connection; never used as one
  net::TcpConnection* const online = reinterpret_cast<net::TcpConnection*>(&anything);
  struct Case {
    bool online, unlocked, disabled;
    std::wstring web;
    ComputerStatus status;
    LineColour colour;
  };
  // A safe-web address gives SafeWeb whatever the other fields hold; otherwise no connection means
  // Offline. The colour follows only the connection and the lock: red when offline, blue when
  // online and unlocked, black when online and locked.
  const Case cases[] = {
      {false, false, true, L"", ComputerStatus::Offline, LineColour::Red},
      {false, true, false, L"", ComputerStatus::Offline, LineColour::Red},
      {true, false, true, L"", ComputerStatus::Locked, LineColour::Black},
      {true, false, false, L"", ComputerStatus::Locked, LineColour::Black},
      {true, true, true, L"", ComputerStatus::UnlockedInternetDisabled, LineColour::Blue},
      {true, true, false, L"", ComputerStatus::UnlockedInternetEnabled, LineColour::Blue},
      {true, false, false, L"https://example.org", ComputerStatus::SafeWeb, LineColour::Black},
      {false, false, false, L"https://example.org", ComputerStatus::SafeWeb, LineColour::Red},
      {true, true, true, L"https://example.org", ComputerStatus::SafeWeb, LineColour::Blue},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TComputer computer = Computer(L"PC07", L"", c.unlocked, c.disabled, c.web);
    computer.Connection = c.online ? online : nullptr;
    EXPECT_EQ(StatusOf(computer), c.status) << "case " << i;
    EXPECT_EQ(ColourOf(computer), c.colour) << "case " << i;
  }
  // The status text follows the name after two blanks, in parentheses.
  EXPECT_EQ(LineText(L"PC07", L"Unlocked, internet disabled"), L"PC07  (Unlocked, internet disabled)");
}

TEST(KeepAlive, TurnsGoRoundAndSurviveAShrinkingList) {
  std::vector<int> turns;
  // Starting from -1 the first turn is 0, and turns wrap after the last index. An index past the
  // end or below 0 restarts at 0.
  for (int index = -1, tick = 0; tick < 4; ++tick) turns.push_back(index = NextKeepAliveIndex(index, 3));
  EXPECT_EQ(turns, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(NextKeepAliveIndex(5, 3), 0);  // entries were removed after its last turn
  EXPECT_EQ(NextKeepAliveIndex(0, 1), 0);
  EXPECT_EQ(NextKeepAliveIndex(-7, 3), 0);
}

TEST(KeepAlive, IntervalSpreadsTenSeconds) {
  // The interval is 10000 divided by the count and rounded down: 3 gives 3333 and 24 gives 416. It
  // never falls below 1, and a count of 0 gives 1000.
  const std::pair<size_t, unsigned> cases[] = {
      {1, 10000}, {3, 3333}, {4, 2500}, {24, 416}, {10000, 1},
      {0, 1000},      // the timer's starting interval
      {20000, 1},     // never 0, which would stop the timer
  };
  for (const auto& [count, interval] : cases) EXPECT_EQ(KeepAliveInterval(count), interval) << count;
}

// Any file content, however broken, gives records that survive being written
// and read again unchanged; any announced name made safe survives as itself.
TEST(RosterRobustness, RandomTextsKeepTheFileConsistent) {
  std::mt19937 random(20240611);
  const std::wstring alphabet = L";;;\r\n\r\n \tPC07-1aTrue";
  // pick can reach one past the alphabet, and that value draws any 16-bit code unit, so separators
  // mix with arbitrary characters.
  std::uniform_int_distribution<int> length(0, 80), pick(0, static_cast<int>(alphabet.size())), code(0, 0xFFFF);
  for (int round = 0; round < 4000; ++round) {
    std::wstring text;
    for (int n = length(random); n > 0; --n) {
      const int i = pick(random);
      text += i < static_cast<int>(alphabet.size()) ? alphabet[i] : static_cast<wchar_t>(code(random));
    }
    const auto records = ParseRosterFile(text);
    std::vector<TComputer> computers;
    for (const auto& r : records)
      computers.push_back(Computer(r.Name, r.HardwareAddress, r.Unlocked, r.InternetDisabled, r.SafeWebAddress));
    std::vector<const TComputer*> pointers;
    for (const auto& computer : computers) pointers.push_back(&computer);
    // Writing the parsed records and reading them again must give the same number of records with
    // the same fields.
    const auto again = ParseRosterFile(RosterFileText(pointers));
    ASSERT_EQ(again.size(), records.size()) << testing::PrintToString(text);
    for (size_t i = 0; i < again.size(); ++i) ExpectRecord(again[i], computers[i]);

    const TComputer named = Computer(RosterSafeName(text), L"", false, true, L"");
    const auto one = ParseRosterFile(RosterFileText({&named}));
    // The whole random text used as a name, once made safe, gives exactly one record with that
    // name. It gives none when the safe name is empty, because nameless records are skipped.
    ASSERT_EQ(one.size(), named.Name.empty() ? 0u : 1u) << testing::PrintToString(text);
    if (!one.empty()) {
      EXPECT_EQ(one[0].Name, named.Name);
    }
  }
}

}  // namespace
