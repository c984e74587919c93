/*
 * Converts between address bytes and their text forms, and builds the Wake-on-LAN packet, without
 * any system calls. IpToText and MacToText only format bytes. TextToMac parses hardware-address
 * text into a fixed eight-byte array and leaves that array all zero whenever it returns 0.
 */
#include "teacher/u_wol.h"

#include <cstring>

#include "shared/tqutils.h"
#include "teacher/u_common.h"

std::wstring IpToText(std::uint32_t address) {
  // The table keeps the address in network order, so memory order is wire
  // order on any host.
  std::uint8_t bytes[4];
  std::memcpy(bytes, &address, sizeof bytes);
  std::wstring text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += L'.';
    text += std::to_wstring(bytes[i]);
  }
  return text;
}

std::wstring MacToText(const std::uint8_t* bytes, size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += L'-';
    text += ByteToHex(bytes[i]);
  }
  return text;
}

namespace {

bool IsMacSeparator(wchar_t c) { return c == L',' || c == L'-' || c == L'.' || c == L':' || c == L';'; }

}  // namespace

size_t TextToMac(const std::wstring& text, HardwareBytes& bytes) {
  const std::wstring address = TrimControlAndBlanks(text);
  // Cleared first, so a short address leaves the unused tail at zero.
  bytes.fill(0);
  size_t count = 0, position = 0;
  const auto fail = [&bytes] {
    bytes.fill(0);
    return size_t{0};
  };
  // Each turn needs two characters left. "00-1A-2B" reads three pairs, "00-1A-" gives 2 after its
  // trailing separator, and "00-1A-2" leaves one character and fails. Empty text returns 0 without
  // failing.
  while (position + 1 < address.size()) {
    // A ninth pair would not fit the array.
    if (count == bytes.size()) return fail();
    try {
      bytes[count] = HexToByte(address.substr(position, 2));
    } catch (const EConvertError&) {
      return fail();
    }
    ++count;
    position += 2;
    if (position == address.size()) break;
    if (!IsMacSeparator(address[position])) return fail();
    ++position;
  }
  return position == address.size() ? count : fail();
}

std::vector<std::uint8_t> MagicPacket(const std::uint8_t* bytes, size_t count) {
  std::vector<std::uint8_t> packet;
  if (count < 1 || count > 8) return packet;
  // For a six-byte address this is 6 + 16 × 6 = 102 bytes.
  packet.reserve(6 + 16 * count);
  packet.assign(6, 0xFF);
  for (int i = 0; i < 16; ++i) packet.insert(packet.end(), bytes, bytes + count);
  return packet;
}
