// The journal record of a roster save: the bytes about to be written over
// the roster, behind a header line that tells a whole record from one cut
// short by a kill. Portable.
#pragma once
#include <optional>
#include <string>

// "velmora-journal <length> <checksum>\r\n" followed by the bytes.
std::string JournalRecord(const std::string& bytes);
// The bytes of a whole record; nullopt for anything else (empty, cut short,
// changed, or not a record at all).
std::optional<std::string> JournalContents(const std::string& record);
