/*
 * Checks the journal wrapping of roster bytes. JournalContents gives back what JournalRecord
 * wrapped only for a whole, unchanged record, and nullopt for any shortened, altered, extended or
 * unwrapped input.
 */
#include <gtest/gtest.h>

#include <string>

#include "teacher/u_journal.h"

namespace {

const std::string kRoster = "Lab-01;00-11-22-33-44-55;0;-1;;\r\n#Lab-02;;-1;0;http://x/?a=1;\r\n";

TEST(RosterJournal, WholeRecordsGiveBackTheirBytes) {
  for (const std::string& bytes : {std::string(), kRoster, std::string("velmora-journal 3 00000000\r\n")})
    EXPECT_EQ(JournalContents(JournalRecord(bytes)), bytes);
}

// What a kill during the journal's own write leaves: every shorter piece.
TEST(RosterJournal, ARecordCutShortAnywhereIsNotWhole) {
  const std::string record = JournalRecord(kRoster);
  // Every prefix, from zero bytes up to one byte short, must be refused, so no partial write is
  // read as contents.
  for (size_t length = 0; length < record.size(); ++length)
    EXPECT_EQ(JournalContents(record.substr(0, length)), std::nullopt) << length;
}

TEST(RosterJournal, ChangedOrForeignBytesAreNotARecord) {
  std::string changed = JournalRecord(kRoster);
  // Overwriting a single byte near the end must be enough to get the record refused.
  changed[changed.size() - 5] = '1';
  const std::string cases[] = {changed,
                               JournalRecord(kRoster) + "x",
                               kRoster,
                               "velmora-journal\r\n",
                               "velmora-journal 0\r\n",
                               std::string(40, '\0')};
  for (const auto& bytes : cases) EXPECT_EQ(JournalContents(bytes), std::nullopt) << bytes;
}

}  // namespace
