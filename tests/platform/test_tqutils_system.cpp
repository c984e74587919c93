// The file, process, shell, privilege, version and text-file side of tqutils.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "shared/tqutils_win.h"
#include "tests/platform/platform_scratch.h"

namespace {

// Whether the process token has the privilege enabled; nullopt when the token lacks it.
std::optional<bool> PrivilegeEnabled(const wchar_t* name) {
  LUID luid{};
  HANDLE token = nullptr;
  if (!LookupPrivilegeValueW(nullptr, name, &luid) || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  const BOOL read = GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size);
  CloseHandle(token);
  if (!read) return std::nullopt;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const auto& entry = privileges->Privileges[i];
    if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart)
      return (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
  }
  return std::nullopt;
}

// Waits up to 30 s for a file that another process writes.
std::string AwaitFile(const std::wstring& fileName, const std::string& content) {
  std::string found;
  for (int i = 0; i < 300 && (found = ReadBytes(fileName)) != content; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return found;
}

TEST(WellKnownFolders, WindowsFolderAndItsDrive) {
  const std::wstring windows = GetWindowsFolder();
  // A size of at least four fits the shortest form the checks below allow, a drive, a colon, a
  // one-letter folder and the closing backslash, as in "C:\W\".
  ASSERT_GE(windows.size(), 4u);
  // The folder must end in exactly one backslash, so that appending "system32" forms a path
  // without doubling or missing a separator.
  EXPECT_EQ(windows.back(), L'\\');
  EXPECT_NE(windows[windows.size() - 2], L'\\');
  EXPECT_NE(GetFileAttributesW((windows + L"system32").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  const std::wstring drive = GetSystemDriveFolder();
  // The system drive folder is a letter followed by ":\", three characters in all, and the Windows
  // folder must lie on it.
  ASSERT_EQ(drive.size(), 3u);
  EXPECT_EQ(drive.substr(1), L":\\");
  EXPECT_TRUE(windows.starts_with(drive));
}

TEST(ForcedDeletion, DeletesAReadOnlyHiddenSystemFile) {
  TempFolder folder;
  const std::wstring file = folder.Path() + L"velmora.exe";
  WriteBytes(file, "MZ");
  ASSERT_TRUE(
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // The plain delete must fail first; if it succeeded, the forced delete below would prove nothing
  // beyond it.
  ASSERT_FALSE(DeleteFileW(file.c_str())) << "the attributes should stand in the way of a plain delete";

  EXPECT_TRUE(DeleteFileForced(file));
  EXPECT_FALSE(FileExists(file));
  // Once the file is gone a second forced delete reports false instead of success.
  EXPECT_FALSE(DeleteFileForced(file));
}

TEST(ForcedDeletion, RemovesAReadOnlyFolderOnlyWhenEmpty) {
  TempFolder scratch;
  const std::wstring folder = scratch.Path() + L"Velmora";
  const std::wstring file = folder + L"\\velmora.exe";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  WriteBytes(file, "MZ");
  ASSERT_TRUE(SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_READONLY));

  // Removal refuses a folder that still holds a file even when forced, and the file must survive
  // the attempt.
  EXPECT_FALSE(RemoveFolderForced(folder));
  EXPECT_TRUE(FileExists(file));
  ASSERT_TRUE(DeleteFileForced(file));
  // The read-only attribute is set again so that the folder is certainly read-only when it is
  // removed, whatever deleting its file did to it.
  ASSERT_TRUE(SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(RemoveFolderForced(folder));
  EXPECT_FALSE(FileExists(folder));
  // As with files, removing a folder that no longer exists reports false.
  EXPECT_FALSE(RemoveFolderForced(folder));
}

// Runs in the case's own folder, which the child inherits as its current directory.
class InTempFolder : public testing::Test {
 protected:
  void SetUp() override {
    // A zero-sized buffer makes the call return the length including the terminator; the second
    // call returns it without, so the resize drops the terminator, e.g. 7 and then 6 for
    // "C:\temp".
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    previous_.resize(length);
    previous_.resize(GetCurrentDirectoryW(length, previous_.data()));
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.Path().c_str()));
  }
  // The old directory is restored before folder_ is destroyed, because a folder that is a
  // process's current directory cannot be removed.
  void TearDown() override { SetCurrentDirectoryW(previous_.c_str()); }
  TempFolder folder_;

 private:
  std::wstring previous_;
};

TEST_F(InTempFolder, RunProcessWaitsForTheChildToEnd) {
  // With waiting on, the file is read at once, so it must be complete by the time RunProcess
  // returns; "done>out.txt" has no space before the redirection, so no trailing space is written.
  ASSERT_TRUE(RunProcess(L"cmd /c echo done>out.txt", true));
  EXPECT_EQ(ReadBytes(folder_.Path() + L"out.txt"), "done\r\n");
}

TEST_F(InTempFolder, RunProcessWithoutWaitingStartsTheChild) {
  ASSERT_TRUE(RunProcess(L"cmd /c echo started>out.txt", false));
  // Without waiting the child may not have written yet, so the content is polled instead of read
  // once.
  EXPECT_EQ(AwaitFile(folder_.Path() + L"out.txt", "started\r\n"), "started\r\n");
}

TEST(RunProcess, FalseWhenTheProgramIsMissing) {
  // The process ID in the name makes it unlikely that such a program exists anywhere on the search
  // path.
  EXPECT_FALSE(RunProcess(L"velmora-missing-program-" + std::to_wstring(GetCurrentProcessId()) + L".exe", true));
}

TEST(ShellOpen, BlankOrMissingTargetsFail) {
  for (const std::wstring target : {L"", L"   ", L" \t\r\n "})
    EXPECT_FALSE(ShellOpen(target)) << testing::PrintToString(target);
  TempFolder folder;
  EXPECT_FALSE(ShellOpen(folder.Path() + L"missing.txt"));
}

TEST(ShellOpen, OpensADocumentWithItsProgram) {
  TempFolder folder;
  const std::wstring script = folder.Path() + L"open.bat";
  const std::string marker(folder.Path().begin(), folder.Path().end());  // %TEMP% is plain ASCII here
  // This test does not change the current directory, so the batch file writes to an absolute path
  // inside the case's folder.
  WriteBytes(script, "@echo opened>\"" + marker + "opened.txt\"\r\n");
  ASSERT_TRUE(ShellOpen(script));
  EXPECT_EQ(AwaitFile(folder.Path() + L"opened.txt", "opened\r\n"), "opened\r\n");
}

TEST(Privileges, SetPrivilegeSwitchesItInTheToken) {
  // The case needs the token to hold the privilege; it does not matter whether it is enabled at
  // the start.
  ASSERT_TRUE(PrivilegeEnabled(SE_SHUTDOWN_NAME).has_value()) << "the token should hold the shutdown privilege";
  EXPECT_TRUE(SetPrivilege(SE_SHUTDOWN_NAME, true));
  EXPECT_EQ(PrivilegeEnabled(SE_SHUTDOWN_NAME), true);
  EXPECT_TRUE(SetPrivilege(SE_SHUTDOWN_NAME, false));
  EXPECT_EQ(PrivilegeEnabled(SE_SHUTDOWN_NAME), false);
}

TEST(Privileges, UnknownNameFailsButAPrivilegeTheTokenLacksSucceeds) {
  // An unknown name fails because it cannot be turned into a privilege value.
  EXPECT_FALSE(SetPrivilege(L"SeVelmoraPrivilege", true));
  // The optional converts to true whenever the token holds the privilege, enabled or not, so the
  // case is skipped in both situations.
  if (PrivilegeEnabled(SE_CREATE_TOKEN_NAME)) GTEST_SKIP() << "this token holds the create-token privilege";
  // Asking for a privilege the token lacks must still report success, so lacking it is not treated
  // as a failure.
  EXPECT_TRUE(SetPrivilege(SE_CREATE_TOKEN_NAME, true));
}

// Ending the session goes to a recorder instead of the system.
class EndSession : public testing::Test {
 protected:
  // Each recorded call keeps its arguments and whether the shutdown privilege was enabled at the
  // moment of the call.
  struct Call {
    UINT flags;
    DWORD reason;
    std::optional<bool> privilegeEnabled;
  };
  void SetUp() override {
    calls.clear();
    result = TRUE;
    // The hook is a plain function pointer, so the recorder and its state are static; the previous
    // hook is kept so that TearDown can put it back.
    saved_ = std::exchange(ExitWindowsExCall, &Record);
  }
  void TearDown() override { ExitWindowsExCall = saved_; }
  static BOOL WINAPI Record(UINT flags, DWORD reason) {
    calls.push_back({flags, reason, PrivilegeEnabled(SE_SHUTDOWN_NAME)});
    return result;
  }
  static inline std::vector<Call> calls;
  static inline BOOL result = TRUE;

 private:
  ExitWindowsExFunction saved_ = nullptr;
};

TEST_F(EndSession, RebootAndLogOffPassTheirFlagsWithThePrivilegeHeld) {
  struct Case {
    const char* what;
    bool (*end)(bool force);
    bool force;
    UINT flags;
  };
  const Case cases[] = {
      {"reboot", RebootWindows, false, 2},
      {"forced reboot", RebootWindows, true, 2 | 4},
      {"log off", LogOffWindows, false, 0},
      {"forced log off", LogOffWindows, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole loop, so the recorder is cleared for each case.
    calls.clear();
    EXPECT_TRUE(c.end(c.force));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, c.flags);
    EXPECT_EQ(calls[0].reason, 0u);
    // The privilege must be enabled during the call and disabled again once the function returns.
    EXPECT_EQ(calls[0].privilegeEnabled, true);
    EXPECT_EQ(PrivilegeEnabled(SE_SHUTDOWN_NAME), false);
  }
}

TEST_F(EndSession, ResultIsThatOfExitWindowsEx) {
  // The recorder now reports failure, and the privilege must still be switched back off
  // afterwards.
  result = FALSE;
  EXPECT_FALSE(ExitWindowsPrivileged(EWX_LOGOFF));
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(PrivilegeEnabled(SE_SHUTDOWN_NAME), false);
}

TEST(FileVersion, ReadsTheFixedFileVersion) {
  wchar_t self[MAX_PATH + 1];
  ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH + 1), 0u);
  // The expected text is the version resource of this test program itself.
  EXPECT_EQ(GetFileVersionText(self), L"3.10.0.5");
  // A bare name is found the way the system finds modules.
  const std::wstring system = GetFileVersionText(L"kernel32.dll");
  // Version parts are ASCII digits, so narrowing each character is lossless before the regex
  // match.
  EXPECT_TRUE(std::regex_match(std::string(system.begin(), system.end()), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
      << testing::PrintToString(system);
}

TEST(FileVersion, EmptyWithoutAVersionResource) {
  TempFolder folder;
  WriteBytes(folder.Path() + L"roster.ini", "[PC-01]\r\n");
  // A file without a version resource and a missing file both give an empty text rather than an
  // error.
  EXPECT_EQ(GetFileVersionText(folder.Path() + L"roster.ini"), L"");
  EXPECT_EQ(GetFileVersionText(folder.Path() + L"missing.exe"), L"");
}

TEST(TextFile, RoundTripInTheAnsiCodePage) {
  TempFolder folder;
  const std::wstring file = folder.Path() + L"velmorateacher.ini";
  // Characters that Windows-1250 and Windows-1252 both hold, at the same bytes.
  const std::wstring text = L"\u017D\u00E1ba \u00E9\u00FC\r\nPC-02\nno final line break";
  WriteTextFile(file, text);
  EXPECT_EQ(ReadTextFile(file), text);
  if (GetACP() == 1250 || GetACP() == 1252) {
    EXPECT_EQ(ReadBytes(file),
              "\x8E\xE1"
              "ba \xE9\xFC\r\nPC-02\nno final line break");  // no byte-order mark
  }
}

// A look-alike would make another text that works: a full-width solidus
// would become a real one and change what an address names.
TEST(TextFile, CharactersTheCodePageLacksBecomeItsDefaultCharacter) {
  if (GetACP() != 1250 && GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
  EXPECT_EQ(AnsiText(L"http:\uFF0F\uFF0Fa\u0101.test/\u017D"), "http:??a?.test/\x8E");
  // The conversion back leaves the question marks as they are, so the lost characters cannot be
  // recovered.
  EXPECT_EQ(TextFromAnsi("http:??a?.test/\x8E"), L"http:??a?.test/\u017D");
}

TEST(TextFile, EmptyFilesAndReplacedContent) {
  TempFolder folder;
  const std::wstring file = folder.Path() + L"velmorateacher.ini";
  WriteBytes(file, "");
  EXPECT_EQ(ReadTextFile(file), L"");

  // The longer earlier content must not remain past the new text, so writing replaces the whole
  // file.
  WriteBytes(file, "a longer earlier content");
  WriteTextFile(file, L"PC-01");
  EXPECT_EQ(ReadBytes(file), "PC-01");
  WriteTextFile(file, L"");
  EXPECT_EQ(ReadBytes(file), "");
}

TEST(TextFile, CreatesMissingFoldersOnlyWhenAsked) {
  TempFolder folder;
  const std::wstring file = folder.Path() + L"Velmora\\Teacher\\velmorateacher.ini";
  // Without the third argument a missing folder raises an error and nothing is created along the
  // way.
  EXPECT_THROW(WriteTextFile(file, L"PC-01"), EInOutError);
  EXPECT_FALSE(FileExists(folder.Path() + L"Velmora"));
  WriteTextFile(file, L"PC-01", true);
  EXPECT_EQ(ReadBytes(file), "PC-01");
}

TEST(TextFile, FailuresRaiseInOutError) {
  TempFolder folder;
  try {
    ReadTextFile(folder.Path() + L"missing.ini");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const std::runtime_error& e) {
    ASSERT_NE(dynamic_cast<const EInOutError*>(&e), nullptr);
    EXPECT_EQ(static_cast<const EInOutError&>(e).ErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_THROW(ReadTextFile(folder.Path()), EInOutError);  // a folder, not a file
  EXPECT_THROW(WriteTextFile(folder.Path(), L"lost"), EInOutError);
  // The characters '|', '<' and '>' cannot occur in a Windows file name, so the file cannot be
  // created.
  EXPECT_THROW(WriteTextFile(folder.Path() + L"no|such<name>.ini", L"lost"), EInOutError);
}

}  // namespace
