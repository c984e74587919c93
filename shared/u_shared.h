// Values both programs and the student agent agree on without talking:
// the classroom port rule and the fresh connection keys.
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
