// The stand-ins for the student agent's programs record what setup's tests
// need to see: the firewall program's command line after its caller waited
// for it, and the notices the agent's window receives.
#include <memory>

#include "platform_scratch.h"
#include "shared/tqutils_win.h"

namespace {

std::wstring Standin(const wchar_t* fileName) {
  const std::string folder = VELMORA_STANDINS_DIR;
  return std::wstring(folder.begin(), folder.end()) + L"\\" + fileName;
}

// Waits until the record holds the text; returns the whole record.
std::string WaitForRecord(const std::wstring& record, const std::string& text) {
  std::string bytes;
  for (const DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20)) {
    bytes = ReadBytes(record);
    if (bytes.find(text) != std::string::npos) break;
  }
  return bytes;
}

class StandinTest : public testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", record_.c_str()); }
  void TearDown() override { SetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", nullptr); }
  TempFolder temp_;
  std::wstring record_ = temp_.Path() + L"standins.record";
};

TEST_F(StandinTest, FirewallProgramRecordsItsCommandLineBeforeItEnds) {
  SetEnvironmentVariableW(L"VELMORA_STANDIN_FW_DELAY_MS", L"300");
  const DWORD start = GetTickCount();
  ASSERT_TRUE(RunProcess(Standin(L"velmorafw.exe") + L" /install /silent", true));
  EXPECT_GE(GetTickCount() - start, 300u);
  SetEnvironmentVariableW(L"VELMORA_STANDIN_FW_DELAY_MS", nullptr);
  const std::wstring expected = L"velmorafw.exe cmdline " + Standin(L"velmorafw.exe") + L" /install /silent\r\n";
  EXPECT_EQ(ReadBytes(record_), std::string(expected.begin(), expected.end()));
}

TEST_F(StandinTest, AgentWindowRecordsPostedNotices) {
  std::wstring command = Standin(L"velmora.exe");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  CloseHandle(process.hThread);
  // Ends the stand-in by its own handle should the case fail before closing it.
  const std::unique_ptr<void, void (*)(HANDLE)> running(process.hProcess, [](HANDLE handle) {
    if (WaitForSingleObject(handle, 5000) != WAIT_OBJECT_0) TerminateProcess(handle, 1);
    CloseHandle(handle);
  });
  ASSERT_NE(WaitForRecord(record_, "velmora.exe started").find("started"), std::string::npos);
  const HWND window = FindWindowW(L"TFVelmora", nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, WM_USER + 256, 2147483647, 1234567890));
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0)) << GetLastError();
  EXPECT_EQ(WaitForRecord(record_, "closed"),
            "velmora.exe started\r\nvelmora.exe message 1280 2147483647 1234567890\r\nvelmora.exe closed\r\n");
  EXPECT_FALSE(GetFileVersionText(Standin(L"velmora.exe")).empty());
}

}  // namespace
