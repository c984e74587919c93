#include "teacher/u_wol_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/udp_server.h"
#include "shared/tqsyslib.h"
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
  HMODULE library = LoadSystemLibrary(L"IPHLPAPI.DLL");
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
// burst: a table read within the last second answers the whole burst for
// every address it holds. An address it lacks may belong to a pupil newer
// than the table, so the table is read again unless it was read after the
// question came; at most ten times a second, a question waiting its turn
// rather than go without. Connection threads ask, never the main thread.
std::wstring GetMacAddress(const std::wstring& ip) {
  using Clock = std::chrono::steady_clock;
  static std::mutex mutex;
  static std::vector<IpNetRow> cached;  // guarded by mutex
  static Clock::time_point fetchedAt;   // likewise; the epoch before the first read
  const Clock::time_point asked = Clock::now();
  std::lock_guard lock(mutex);
  if (fetchedAt != Clock::time_point{} && asked - fetchedAt < std::chrono::seconds(1)) {
    std::wstring found = FindInTable(cached, ip);
    if (!found.empty() || fetchedAt >= asked) return found;
    const Clock::time_point turn = fetchedAt + std::chrono::milliseconds(100);
    if (Clock::now() < turn) std::this_thread::sleep_until(turn);
  }
  cached = FetchIpNetTable();
  fetchedAt = Clock::now();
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
