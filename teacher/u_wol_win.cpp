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

namespace {

std::vector<IpNetRow> FetchIpNetTable() {
  if (!g_getIpNetTable) return {};
  ULONG size = 0;
  if (g_getIpNetTable(nullptr, &size, FALSE) == ERROR_NO_DATA || size == 0) return {};
  std::vector<std::uint8_t> buffer(size);
  auto* table = reinterpret_cast<IpNetTable*>(buffer.data());
  if (g_getIpNetTable(table, &size, FALSE) != NO_ERROR) return {};
  const size_t rows = std::min<size_t>(table->NumEntries, (size - sizeof(DWORD)) / sizeof(IpNetRow));
  return std::vector<IpNetRow>(table->Rows, table->Rows + rows);
}

std::wstring FindInTable(const std::vector<IpNetRow>& rows, const std::wstring& ip) {
  for (const IpNetRow& row : rows)
    if (IpToText(row.Addr) == ip) return MacToText(row.PhysAddr, std::min<DWORD>(row.PhysAddrLen, 8));
  return {};
}

}  // namespace

// Reading the table is costly, and a classroom announces itself in one
// burst: a table read within the last second answers the whole burst. An
// address it lacks (its pupil may be newer than the table) is looked up
// afresh, at most ten times a second.
std::wstring GetMacAddress(const std::wstring& ip) {
  static std::vector<IpNetRow> cached;
  static ULONGLONG fetchedAt = 0;
  const ULONGLONG now = GetTickCount64();
  if (fetchedAt && now - fetchedAt < 1000) {
    std::wstring found = FindInTable(cached, ip);
    if (!found.empty() || now - fetchedAt < 100) return found;
  }
  cached = FetchIpNetTable();
  fetchedAt = now;
  return FindInTable(cached, ip);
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
