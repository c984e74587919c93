// Values both programs and the student agent agree on without talking:
// the classroom port rule, the fresh connection keys, the setup notice and
// the file beside the roster that setup creates for the console's saves.
#pragma once
#include <cstdint>
#include <string>

// The classroom's TCP and UDP port; 55000 until the classroom number is read.
extern std::uint16_t Port;

constexpr std::uint16_t kDefaultPort = 55000;

// 55000 + 10 x number for classrooms 1 to 99, otherwise 55000.
std::uint16_t ClassroomPort(long long classroom);

// A fresh connection key: eight upper-case hexadecimal digits (LongToHex of
// a random signed 32-bit value). Main thread only.
std::wstring RandomKeyText();

// The setup notice that setup posts to a running console and agent
// (WM_USER + 256): the token in wParam, its check value in lParam.
constexpr unsigned kSetupNoticeMessage = 1280;
// The system's millisecond tick count shifted right by one: 0 to 2147483647.
std::uint32_t NoticeToken(std::uint32_t tickCount);
// (token x 4294967279) mod 2147483647 in 64-bit arithmetic.
std::int32_t NoticeCheckValue(std::uint32_t token);

// The console's journal of a roster save, beside the roster: setup creates
// it writable, as the console may not create files in its folder.
std::wstring RosterJournalName(const std::wstring& rosterFile);
