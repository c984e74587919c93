#include "teacher/u_wol_win.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "net/udp_server.h"
#include "teacher/u_wol.h"

namespace {

// The published layout of the table GetIpNetTable fills.
struct IpNetRow {
  DWORD Index;
  DWORD PhysAddrLen;
  BYTE PhysAddr[8];
  DWORD Addr;
  DWORD Type;
};
struct IpNetTable {
  DWORD NumEntries;
  IpNetRow Rows[1];
};
using GetIpNetTableFunction = DWORD(WINAPI*)(IpNetTable* table, ULONG* size, BOOL order);

GetIpNetTableFunction g_getIpNetTable = nullptr;

}  // namespace

void LoadIpHelper() {
  HMODULE library = LoadLibraryW(L"IPHLPAPI.DLL");
  if (library)
    g_getIpNetTable = reinterpret_cast<GetIpNetTableFunction>(reinterpret_cast<void*>(GetProcAddress(library, "GetIpNetTable")));
}

std::wstring GetMacAddress(const std::wstring& ip) {
  if (!g_getIpNetTable) return {};
  ULONG size = 0;
  if (g_getIpNetTable(nullptr, &size, FALSE) == ERROR_NO_DATA || size == 0) return {};
  std::vector<std::uint8_t> buffer(size);
  auto* table = reinterpret_cast<IpNetTable*>(buffer.data());
  if (g_getIpNetTable(table, &size, FALSE) != NO_ERROR) return {};
  const size_t rows = std::min<size_t>(table->NumEntries, (size - sizeof(DWORD)) / sizeof(IpNetRow));
  for (size_t i = 0; i < rows; ++i) {
    const IpNetRow& row = table->Rows[i];
    if (IpToText(row.Addr) == ip) return MacToText(row.PhysAddr, std::min<DWORD>(row.PhysAddrLen, 8));
  }
  return {};
}

bool SendMagicPacket(const std::uint8_t* bytes, size_t count) {
  const std::vector<std::uint8_t> packet = MagicPacket(bytes, count);
  if (packet.empty()) return false;
  return net::SendBroadcast("255.255.255.255", 9, std::string(packet.begin(), packet.end()), 3);
}

void WakeUpComputer(const TComputer& computer) {
  HardwareBytes bytes{};
  const size_t count = TextToMac(computer.HardwareAddress, bytes);
  if (count > 0) SendMagicPacket(bytes.data(), count);
}
