// Shortcuts written through Wine's shell link object and read back by an
// independent parser, Debian's lnkinfo (liblnk-utils), which Wine starts as
// a Unix program.
#include <objbase.h>

#include <map>
#include <sstream>

#include "platform_scratch.h"
#include "setup/tqlink.h"

namespace {

std::string UnixName(const std::wstring& path) {
  using UnixNameFunction = char*(CDECL*)(const wchar_t*);
  const auto getUnixName = reinterpret_cast<UnixNameFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = getUnixName ? getUnixName(path.c_str()) : nullptr;
  if (!name) return {};
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// lnkinfo's report of the file. Wine hands a Unix program no Windows pipes
// and gives no handle to wait on, so the shell writes the report beside the
// link and renames it into place when it is whole.
std::string LnkInfo(const std::wstring& linkFile) {
  const std::wstring reportFile = linkFile + L".txt";
  DeleteFileW(reportFile.c_str());
  const std::string report = UnixName(reportFile);
  const std::string command = "Z:\\bin\\sh -c \"lnkinfo '" + UnixName(linkFile) + "' >'" + report +
                              ".part' 2>&1; mv '" + report + ".part' '" + report + "'\"";
  std::wstring wideCommand(command.begin(), command.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return "<lnkinfo not started>";
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (const DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20))
    if (FileExists(reportFile)) return ReadBytes(reportFile);
  return "<no report from lnkinfo>";
}

// The fields of lnkinfo's "Link information" block, such as "Local path",
// by name; a field the link does not hold is missing.
std::map<std::string, std::string> LinkFields(const std::wstring& linkFile) {
  std::map<std::string, std::string> fields;
  std::istringstream report(LnkInfo(linkFile));
  bool inBlock = false;
  for (std::string line; std::getline(report, line);) {
    if (line.starts_with("Link information")) inBlock = true;
    if (!inBlock || line.empty() || line[0] != '\t') {
      if (inBlock && line.empty() && !fields.empty()) break;
      continue;
    }
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const size_t nameEnd = line.find_last_not_of(" \t", colon - 1);
    fields[line.substr(1, nameEnd)] = line.substr(colon + 2);
  }
  return fields;
}

class CreateShortcutTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
  TempFolder temp_;
};

TEST_F(CreateShortcutTest, AllFieldsReachTheFileInANewFolder) {
  const std::wstring link = temp_.Path() + L"Start Menu\\Programs\\Velmora.lnk";
  ASSERT_TRUE(CreateShortcut(L"C:\\Velmora\\velmorateacher.exe", L"ADMIN", L"C:\\Velmora", link, L"Teacher console",
                             L"C:\\Velmora\\icons.dll", 3));
  auto fields = LinkFields(link);
  EXPECT_EQ(fields["Local path"], "C:\\Velmora\\velmorateacher.exe");
  EXPECT_EQ(fields["Command line arguments"], "ADMIN");
  EXPECT_EQ(fields["Working directory"], "C:\\Velmora");
  EXPECT_EQ(fields["Description"], "Teacher console");
  EXPECT_EQ(fields["Icon location"], "C:\\Velmora\\icons.dll");
  EXPECT_EQ(fields["Icon index"], "3");
}

TEST_F(CreateShortcutTest, TeacherShortcutCarriesOnlyTargetAndIcon) {
  const std::wstring link = temp_.Path() + L"Velmora.lnk";
  const std::wstring target = L"C:\\Velmora\\velmorateacher.exe";
  ASSERT_TRUE(CreateShortcut(target, L"", L"", link, L"", target, 0));
  auto fields = LinkFields(link);
  EXPECT_EQ(fields.at("Local path"), "C:\\Velmora\\velmorateacher.exe");
  EXPECT_EQ(fields.at("Icon location"), "C:\\Velmora\\velmorateacher.exe");
  EXPECT_EQ(fields.at("Icon index"), "0");
  // Empty, not left out (Wine keeps them as empty strings); with no working
  // folder the shell starts the target from its default one.
  for (const char* empty : {"Command line arguments", "Working directory", "Description"})
    EXPECT_EQ(fields[empty], "") << empty;
}

TEST_F(CreateShortcutTest, SecondSaveReplacesTheFirst) {
  const std::wstring link = temp_.Path() + L"Velmora.lnk";
  ASSERT_TRUE(CreateShortcut(L"C:\\Old\\old.exe", L"--old", L"C:\\Old", link, L"Old", L"", 0));
  ASSERT_TRUE(CreateShortcut(L"C:\\Velmora\\velmorateacher.exe", L"", L"", link, L"", L"", 0));
  auto fields = LinkFields(link);
  EXPECT_EQ(fields.at("Local path"), "C:\\Velmora\\velmorateacher.exe");
  for (const char* empty : {"Command line arguments", "Working directory", "Description"})
    EXPECT_EQ(fields[empty], "") << empty;
}

TEST_F(CreateShortcutTest, FailedSaveIsFalse) {
  // The folder cannot be made: a file of that name is in the way.
  WriteBytes(temp_.Path() + L"blocked", "x");
  EXPECT_FALSE(CreateShortcut(L"C:\\Velmora\\velmorateacher.exe", L"", L"", temp_.Path() + L"blocked\\Velmora.lnk", L"",
                              L"", 0));
}

TEST(CreateShortcut, RaisesTheComResultWithoutComInitialised) {
  try {
    CreateShortcut(L"C:\\Velmora\\velmorateacher.exe", L"", L"", L"C:\\unused.lnk", L"", L"", 0);
    FAIL() << "no error raised";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode(), CO_E_NOTINITIALIZED);
  }
}

}  // namespace
