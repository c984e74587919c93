// Stopping a real service in the test's Wine prefix: the service stand-in
// installed under the agent's service name "Velmora", stopping the way each
// case asks. Cases that install it take turns through a named mutex, since
// the prefix has only one service of that name.
#include "platform_scratch.h"
#include "setup/tqservice.h"

namespace {

const wchar_t kServiceName[] = L"Velmora";

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring StandinProgram() { return Widen(VELMORA_STANDINS_DIR) + L"\\velmorasvc.exe"; }

class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    turn_ = CreateMutexW(nullptr, FALSE, L"VelmoraServiceTests");
    ASSERT_EQ(WaitForSingleObject(turn_, 120000), WAIT_OBJECT_0);
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
    RemoveService();  // left behind by a case that crashed
  }
  void TearDown() override {
    RemoveService();
    CloseServiceHandle(manager_);
    ReleaseMutex(turn_);
    CloseHandle(turn_);
  }

  // Installs the stand-in with the given options and waits until it runs.
  void InstallAndStart(const std::wstring& options) {
    const std::wstring command = L"\"" + StandinProgram() + L"\" --record \"" + record_ + L"\" " + options;
    service_ = CreateServiceW(manager_, kServiceName, kServiceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(service_, nullptr) << GetLastError();
    if (options == L"--installed-only") return;
    ASSERT_TRUE(StartServiceW(service_, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(WaitForState(SERVICE_RUNNING, 20000));
  }

  DWORD State() {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
  }

  bool WaitForState(DWORD state, DWORD timeout) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(20))
      if (State() == state) return true;
    return false;
  }

  // How many stop requests reached the service.
  int StopRequests() {
    const std::string record = Record();
    int count = 0;
    for (size_t at = record.find(" control 1\r\n"); at != std::string::npos; at = record.find(" control 1\r\n", at + 1))
      ++count;
    return count;
  }

  std::string Record() {
    const std::string bytes = ReadBytes(record_);
    return bytes == "<missing>" ? "" : bytes;
  }

  TempFolder temp_;
  std::wstring record_ = temp_.Path() + L"service.record";
  SC_HANDLE service_ = nullptr;

 private:
  void RemoveService() {
    if (!service_) service_ = OpenServiceW(manager_, kServiceName, SERVICE_ALL_ACCESS);
    if (!service_) return;
    SERVICE_STATUS status{};
    ControlService(service_, SERVICE_CONTROL_STOP, &status);
    WaitForState(SERVICE_STOPPED, 20000);
    DeleteService(service_);
    CloseServiceHandle(service_);
    service_ = nullptr;
  }

  HANDLE turn_ = nullptr;
  SC_HANDLE manager_ = nullptr;
};

// Milliseconds that StopServiceAndWait took, with its result.
std::pair<bool, DWORD> TimedStop(std::uint32_t limit) {
  const DWORD start = GetTickCount();
  const bool stopped = StopServiceAndWait(kServiceName, limit);
  return {stopped, GetTickCount() - start};
}

// A call that must end at once, or as soon as the service has stopped, gets
// a limit of a minute, which no load on the machine reaches: taking half of
// it shows a wait the call should not have made. A call that must give up
// gets 1.5 s against a service whose stop takes 6 s: it must end after its
// limit and before that stop, the service still stopping.
constexpr std::uint32_t kLong = 60000;
constexpr std::uint32_t kGiveUp = 1500;
constexpr DWORD kServiceStop = 6000;  // the --stop-ms of the cases that give up

TEST(StopServiceAndWait, MissingServiceIsFalseAtOnce) {
  const DWORD start = GetTickCount();
  EXPECT_FALSE(StopServiceAndWait(L"Velmora-" + UniqueName(), kLong));
  EXPECT_LT(GetTickCount() - start, kLong / 2);
}

struct StopCase {
  const char* Name;
  const wchar_t* Options;  // the stand-in's; "--installed-only": never started
  bool StopFirst;          // the test's own stop request is on its way when the call starts
  std::uint32_t Limit;
  bool Stopped;            // the call's result
  DWORD AtLeast, Below;    // milliseconds the call takes
  DWORD StateAfter;
  int StopRequests;        // that reached the service, the test's own included
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.Name; }

const StopCase kStopCases[] = {
    {"StoppedServiceIsTrueAtOnceWithoutARequest", L"--installed-only", false, kLong, true, 0, kLong / 2,
     SERVICE_STOPPED, 0},
    {"WaitsForThePendingStop", L"--stop-ms 500 --hint 100", false, kLong, true, 500, kLong / 2, SERVICE_STOPPED, 1},
    {"WaitHintOfZeroQueriesWithoutPausing", L"--stop-ms 400 --hint 0", false, kLong, true, 400, kLong / 2,
     SERVICE_STOPPED, 1},
    {"GivesUpAfterTheLimitWhileTheServiceGoesOnStopping", L"--stop-ms 6000 --hint 200", false, kGiveUp, false,
     kGiveUp, kServiceStop, SERVICE_STOP_PENDING, 1},
    {"LongWaitHintDoesNotCarryTheCallFarPastTheLimit", L"--stop-ms 6000 --hint 60000", false, kGiveUp, false, kGiveUp,
     kServiceStop, SERVICE_STOP_PENDING, 1},
    {"AlreadyStoppingServiceGetsNoSecondRequest", L"--stop-ms 600 --hint 100", true, kLong, true, 0, kLong / 2,
     SERVICE_STOPPED, 1},
    {"ServiceThatRefusesToStopIsFalse", L"--refuse-stop --stop-ms 6000", false, kLong, false, 0, kLong / 2,
     SERVICE_RUNNING, 0},
};

class ServiceStop : public ServiceTest, public testing::WithParamInterface<StopCase> {};

TEST_P(ServiceStop, Case) {
  const StopCase& c = GetParam();
  InstallAndStart(c.Options);
  if (c.StopFirst) {
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service_, SERVICE_CONTROL_STOP, &status));
    ASSERT_EQ(State(), static_cast<DWORD>(SERVICE_STOP_PENDING));
  }
  const auto [stopped, elapsed] = TimedStop(c.Limit);
  EXPECT_EQ(stopped, c.Stopped);
  EXPECT_GE(elapsed, c.AtLeast);
  EXPECT_LT(elapsed, c.Below);
  EXPECT_EQ(State(), c.StateAfter);
  EXPECT_EQ(StopRequests(), c.StopRequests) << Record();
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceStop, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

}  // namespace
