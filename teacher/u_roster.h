// The roster's decisions that need no window: the entry, the natural order
// of names, the roster file's text, and what a list line says and in which
// colour. The main window keeps the entries as the items of its list.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net {
class TcpConnection;
}

struct TComputer {
  std::wstring Name;
  std::wstring HardwareAddress;
  net::TcpConnection* Connection = nullptr;  // not owned; set while the agent is connected
  bool Unlocked = false;
  bool InternetDisabled = true;
  std::wstring SafeWebAddress;
};

inline bool IsOnline(const TComputer& computer) { return computer.Connection != nullptr; }

// Natural order: the trailing decimal digits are a number (0 when there are
// none or they do not fit a signed 32-bit integer), the rest is the prefix.
struct NameParts {
  std::wstring Prefix;
  std::int32_t Number = 0;
};
NameParts SplitTrailingNumber(const std::wstring& name);
// True when the new name belongs after the existing one.
bool SortsAfter(const std::wstring& existing, const std::wstring& name);

// Where a name stands in a list that is in natural order, the list's names
// read in place by index: the entry with exactly that name when there is
// one, else the first index whose name the new name does not sort after
// (the end when it sorts after all of them).
struct RosterPlace {
  size_t Index = 0;
  bool Exists = false;
};
RosterPlace PlaceOfName(size_t count, const std::wstring& name,
                        const std::function<const std::wstring&(size_t index)>& nameAt);

// A name as the roster keeps it: ";" and characters below code 32 would
// break the file's fields and lines, so each becomes "_".
std::wstring RosterSafeName(const std::wstring& announced);

// The roster file: one line per entry, five fields each followed by ";",
// lines ending in CR LF; booleans as -1 and 0.
std::wstring RosterFileText(const std::vector<const TComputer*>& computers);

struct RosterRecord {
  std::wstring Name, HardwareAddress, SafeWebAddress;
  bool Unlocked = false, InternetDisabled = false;
};
// Reads records up to the first empty line; a last line without CR LF is
// not read; a field whose ";" is missing is empty, as are those after it;
// records without a name are skipped.
std::vector<RosterRecord> ParseRosterFile(const std::wstring& text);
// A decimal number is true unless zero; else "True"/"False" in any case;
// anything else is false.
bool RosterBool(const std::wstring& field);

// What a list line says: the status texts are the program's resources.
enum class ComputerStatus { SafeWeb, Offline, Locked, UnlockedInternetDisabled, UnlockedInternetEnabled };
ComputerStatus StatusOf(const TComputer& computer);
enum class LineColour { Black, Red, Blue };
LineColour ColourOf(const TComputer& computer);
// "%s  (%s)" with the name and the status text.
std::wstring LineText(const std::wstring& name, const std::wstring& status);

// The keep-alive: the next index to visit and the timer interval that gives
// every computer a turn about every 10 seconds.
int NextKeepAliveIndex(int index, int count);
unsigned KeepAliveInterval(size_t count);
