// The hardware address of a peer from the ARP table, and Wake-on-LAN.
#pragma once
#include <cstdint>
#include <string>

#include "teacher/u_roster.h"

// Loads the IP helper library by name; without it lookups give nothing.
void LoadIpHelper();
// The hardware address text of the first ARP row for that IPv4 address;
// empty when there is none or no lookup is available. May wait up to a
// tenth of a second for its turn to read the table: not for the main thread.
std::wstring GetMacAddress(const std::wstring& ip);
// Three broadcasts of the magic packet to port 9; false when any failed.
bool SendMagicPacket(const std::uint8_t* bytes, size_t count);
// Wakes the computer at its stored address; an unusable address is passed over.
void WakeUpComputer(const TComputer& computer);
