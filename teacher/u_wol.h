// Hardware-address text and the Wake-on-LAN magic packet. Portable, pure.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using HardwareBytes = std::array<std::uint8_t, 8>;

// The four bytes of an address as stored in memory, in decimal, joined by ".".
std::wstring IpToText(std::uint32_t address);
// Two upper-case digits per byte, "-" between them; empty for count 0.
std::wstring MacToText(const std::uint8_t* bytes, size_t count);
// The number of bytes read (at most 8), or 0 when the text is not an address:
// pairs of hex digits separated by exactly one of , - . : ; (one trailing
// separator allowed).
size_t TextToMac(const std::wstring& text, HardwareBytes& bytes);
// Six 0xFF bytes, then the address repeated 16 times; empty when count is
// not 1 to 8.
std::vector<std::uint8_t> MagicPacket(const std::uint8_t* bytes, size_t count);
