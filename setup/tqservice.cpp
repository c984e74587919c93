#include "setup/tqservice.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

struct ServiceHandleClose {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleClose>;

bool Query(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  DWORD needed = 0;
  return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed) != FALSE;
}

// Unsigned difference: a wrap of the tick counter does no harm.
std::uint32_t Elapsed(DWORD start) { return static_cast<std::uint32_t>(GetTickCount() - start); }

// One pause of the service's own wait hint and a fresh query; nullopt while
// the service goes on. The limit is looked at after the pause. The pause
// never runs more than just past the limit: a service may ask for a long
// wait (or INFINITE), and setup's window must not freeze for it.
std::optional<bool> PauseAndQuery(SC_HANDLE service, SERVICE_STATUS_PROCESS& status, DWORD start,
                                  std::uint32_t timeLimit) {
  const std::uint32_t elapsed = Elapsed(start);
  const std::uint32_t untilPastLimit = elapsed > timeLimit ? 0 : timeLimit - elapsed + 1;
  Sleep(std::min<DWORD>(status.dwWaitHint, untilPastLimit));
  if (!Query(service, status)) return false;
  if (status.dwCurrentState == SERVICE_STOPPED) return true;
  if (Elapsed(start) > timeLimit) return false;
  return std::nullopt;
}

}  // namespace

bool StopServiceAndWait(const std::wstring& serviceName, std::uint32_t timeLimit) {
  const DWORD start = GetTickCount();
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return false;
  // The manager's all-access mask (0xF003F) read as service rights covers
  // stopping and status queries; it is what the service is opened with.
  const ServiceHandle service(OpenServiceW(manager.get(), serviceName.c_str(), SC_MANAGER_ALL_ACCESS));
  if (!service) return false;
  SERVICE_STATUS_PROCESS status{};
  if (!Query(service.get(), status)) return false;
  if (status.dwCurrentState == SERVICE_STOPPED) return true;
  // Already stopping: wait for that stop rather than asking again.
  while (status.dwCurrentState == SERVICE_STOP_PENDING)
    if (const auto done = PauseAndQuery(service.get(), status, start, timeLimit)) return *done;
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, reinterpret_cast<SERVICE_STATUS*>(&status))) return false;
  while (status.dwCurrentState != SERVICE_STOPPED)
    if (const auto done = PauseAndQuery(service.get(), status, start, timeLimit)) return *done;
  return true;
}
