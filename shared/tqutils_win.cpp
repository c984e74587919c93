#include "shared/tqutils_win.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

#include "shared/tqregistry.h"
#include "shared/tqsyslib.h"

ExitWindowsExFunction ExitWindowsExCall = &ExitWindowsEx;

namespace {

const wchar_t kShellFoldersKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kSessionManagerKey[] = L"\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingRenamesValue[] = L"PendingFileRenameOperations";
const wchar_t kUninstallKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// How the boot-time list writes a path in the NT namespace.
const wchar_t kNtPathPrefix[] = L"\\??\\";

// Closes a kernel handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  // Closes now, for callers that must know whether closing worked.
  bool Close() {
    if (!Valid()) return true;
    return CloseHandle(std::exchange(handle_, nullptr)) != FALSE;
  }

 private:
  HANDLE handle_;
};

std::string Narrow(UINT codePage, const std::wstring& text, DWORD flags = 0) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
  return result;
}

[[noreturn]] void RaiseInOutError(const char* what, const std::wstring& fileName, DWORD errorCode) {
  throw EInOutError(std::string(what) + " " + Narrow(CP_UTF8, fileName) + " (error " + std::to_string(errorCode) + ")",
                    errorCode);
}

// Makes every missing folder on the way. Whatever cannot be made shows up
// as the error of creating the file itself, so failures here are ignored.
void CreateFolders(const std::wstring& folder) {
  for (size_t pos = folder.find_first_of(L"\\/", 1); pos != std::wstring::npos;
       pos = folder.find_first_of(L"\\/", pos + 1))
    CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

std::wstring RegReadString(HKEY root, const std::wstring& path, const std::wstring& name) {
  auto key = RegistryKey::Open(root, path, KEY_READ);
  if (!key) return {};
  return key->ReadString(name).value_or(L"");
}

std::wstring RegReadFolder(HKEY root, const std::wstring& path, const std::wstring& name) {
  return WithTrailingBackslash(RegReadString(root, path, name));
}

bool RegReadMultiSz(HKEY root, const std::wstring& path, const std::wstring& name, std::vector<std::wstring>& list) {
  auto key = RegistryKey::Open(root, path, KEY_QUERY_VALUE);
  if (!key) return false;
  auto data = ReadRegistryData(key->Handle(), name);
  if (!data || data->type != REG_MULTI_SZ) return false;

  std::wstring chars(data->bytes.size() / sizeof(wchar_t), L'\0');
  if (!chars.empty()) std::memcpy(chars.data(), data->bytes.data(), chars.size() * sizeof(wchar_t));
  list.clear();
  for (size_t pos = 0; pos < chars.size();) {
    size_t end = chars.find(L'\0', pos);
    if (end == std::wstring::npos) end = chars.size();
    list.push_back(chars.substr(pos, end - pos));
    pos = end + 1;
  }
  // Empty strings inside the data are real entries (the empty targets of the
  // boot-time list); only the one made by the closing NUL is not.
  if (!list.empty() && list.back().empty()) list.pop_back();
  return true;
}

bool RegWriteMultiSz(HKEY root, const std::wstring& path, const std::wstring& name,
                     const std::vector<std::wstring>& list) {
  auto key = RegistryKey::Create(root, path, KEY_SET_VALUE);
  if (!key) return false;
  std::wstring data;
  for (const auto& text : list) data += text + L'\0';
  data += L'\0';
  return RegSetValueExW(key->Handle(), name.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::wstring GetWindowsFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return WithTrailingBackslash(std::wstring(buffer, length));
}

std::wstring GetSystemDriveFolder() {
  const std::wstring windows = GetWindowsFolder();
  if (windows.size() < 2 || windows[1] != L':') return {};
  return windows.substr(0, 2) + L'\\';
}

namespace {
// The shell writes its folders into the 32-bit view only once a 32-bit
// program has asked for them; until then the shell itself knows them.
std::wstring CommonShellFolder(const wchar_t* valueName, int folderId) {
  std::wstring folder = RegReadFolder(HKEY_LOCAL_MACHINE, kShellFoldersKey, valueName);
  if (!folder.empty()) return folder;
  wchar_t path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) folder = path;
  return WithTrailingBackslash(folder);
}
}  // namespace

std::wstring GetCommonStartMenuFolder() { return CommonShellFolder(L"Common Start Menu", CSIDL_COMMON_STARTMENU); }

std::wstring GetCommonDesktopFolder() { return CommonShellFolder(L"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY); }

bool DeleteFileForced(const std::wstring& fileName) {
  SetFileAttributesW(fileName.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(fileName.c_str()) != FALSE;
}

bool RemoveFolderForced(const std::wstring& folder) {
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveDirectoryW(folder.c_str()) != FALSE;
}

bool DeleteAtReboot(const std::wstring& path) {
  return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool CancelDeleteAtReboot(const std::wstring& path) {
  std::vector<std::wstring> list;
  RegReadMultiSz(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenamesValue, list);  // missing = empty
  bool changed = false;
  // The list is (source, target) pairs; an empty target means delete.
  for (size_t i = 0; i + 1 < list.size();) {
    if (!list[i + 1].empty()) {  // a rename: not ours to cancel
      i += 2;
      continue;
    }
    std::wstring source = list[i];
    if (source.starts_with(kNtPathPrefix)) source.erase(0, std::size(kNtPathPrefix) - 1);
    if (source == path) {
      list.erase(list.begin() + i, list.begin() + i + 2);
      changed = true;  // the next pair now sits at i
    } else {
      i += 2;
    }
  }
  if (!changed) return true;
  return RegWriteMultiSz(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenamesValue, list);
}

bool RunProcess(const std::wstring& commandLine, bool wait) {
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::vector<wchar_t> command(commandLine.begin(), commandLine.end());
  command.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process))
    return false;
  if (wait) {
    WaitForSingleObject(process.hThread, INFINITE);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool ShellOpen(const std::wstring& target) {
  // Control characters count as blanks too, as they would in a pasted address.
  if (std::all_of(target.begin(), target.end(), [](wchar_t c) { return c <= L' '; })) return false;
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", target.c_str(), L"", L"", SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool SetPrivilege(const std::wstring& privilege, bool enable) {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken)) return false;
  Handle token(rawToken);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  if (!LookupPrivilegeValueW(nullptr, privilege.c_str(), &privileges.Privileges[0].Luid)) return false;
  // A privilege the token lacks still succeeds here (ERROR_NOT_ALL_ASSIGNED):
  // the caller's next call is the one that fails or not.
  return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

bool ExitWindowsPrivileged(UINT flags) {
  SetPrivilege(SE_SHUTDOWN_NAME, true);
  const bool ended = ExitWindowsExCall(flags, 0) != FALSE;
  SetPrivilege(SE_SHUTDOWN_NAME, false);
  return ended;
}

bool RebootWindows(bool force) { return ExitWindowsPrivileged(EWX_REBOOT | (force ? EWX_FORCE : 0)); }

bool LogOffWindows(bool force) { return ExitWindowsPrivileged(EWX_LOGOFF | (force ? EWX_FORCE : 0)); }

bool WriteUninstallEntry(const std::wstring& entryName, const std::wstring& displayIcon,
                         const std::wstring& displayVersion, const std::wstring& uninstallCommand,
                         const std::wstring& quietUninstallCommand, const std::wstring& publisher) {
  const std::wstring path = kUninstallKey + entryName;
  bool written = false;
  {
    auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (!key) return false;
    written =
        key->WriteString(L"DisplayName", entryName) && key->WriteString(L"DisplayIcon", displayIcon) &&
        key->WriteString(L"DisplayVersion", displayVersion) && key->WriteString(L"UninstallString", uninstallCommand) &&
        key->WriteString(L"QuietUninstallString", quietUninstallCommand) && key->WriteString(L"Publisher", publisher);
  }
  // Half an entry would show in Add/Remove Programs with no way to remove it.
  if (!written) DeleteRegistryKey(HKEY_LOCAL_MACHINE, path);
  return written;
}

bool DeleteUninstallEntry(const std::wstring& entryName) {
  return DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey + entryName);
}

namespace {
// The version library is not one Windows protects as a known DLL.
const wchar_t kVersionLibrary[] = L"version.dll";
}  // namespace

std::wstring GetFileVersionText(const std::wstring& fileName) {
  static const auto infoSize =
      SystemFunction<decltype(&GetFileVersionInfoSizeW)>(kVersionLibrary, "GetFileVersionInfoSizeW");
  static const auto info = SystemFunction<decltype(&GetFileVersionInfoW)>(kVersionLibrary, "GetFileVersionInfoW");
  static const auto query = SystemFunction<decltype(&VerQueryValueW)>(kVersionLibrary, "VerQueryValueW");
  if (!infoSize || !info || !query) return {};
  DWORD ignored = 0;
  const DWORD size = infoSize(fileName.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  void* block = nullptr;
  UINT blockSize = 0;
  if (!info(fileName.c_str(), 0, size, data.data()) || !query(data.data(), L"\\", &block, &blockSize) ||
      blockSize < sizeof(VS_FIXEDFILEINFO))
    return {};
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L'.' + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
         L'.' + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L'.' +
         std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

EInOutError::EInOutError(const std::string& message, DWORD errorCode)
    : std::runtime_error(message), errorCode_(errorCode) {}

// Windows would put a look-alike ("c" for "č", "/" for a full-width
// solidus) in place of a character the code page lacks. Such a text reads
// as something else that works: a web address would take the pupil to
// another page, or change its own form, without a sign of the loss. The
// default character shows the loss where it happened. A code page that
// holds every character (UTF-8) takes no such flag.
std::string AnsiText(const std::wstring& text) {
  return Narrow(CP_ACP, text, GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS);
}

std::wstring TextFromAnsi(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  return text;
}

void WriteTextFile(const std::wstring& fileName, const std::wstring& text, bool createFolders) {
  if (createFolders) {
    const size_t slash = fileName.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0) CreateFolders(fileName.substr(0, slash));
  }
  const std::string bytes = AnsiText(text);
  Handle file(CreateFileW(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) RaiseInOutError("Cannot create", fileName, GetLastError());
  DWORD written = 0;
  if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    const DWORD error = GetLastError();
    file.Close();
    RaiseInOutError("Cannot write", fileName, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
  }
  if (!file.Close()) RaiseInOutError("Cannot close", fileName, GetLastError());
}

std::wstring ReadTextFile(const std::wstring& fileName) {
  Handle file(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) RaiseInOutError("Cannot open", fileName, GetLastError());
  LARGE_INTEGER fileSize{};
  if (!GetFileSizeEx(file.Get(), &fileSize)) RaiseInOutError("Cannot read", fileName, GetLastError());
  // The conversion below takes an int; a text file that large is not ours.
  if (fileSize.QuadPart > INT_MAX) RaiseInOutError("Cannot read", fileName, ERROR_FILE_TOO_LARGE);
  std::string bytes(static_cast<size_t>(fileSize.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())) {
    const DWORD error = GetLastError();
    RaiseInOutError("Cannot read", fileName, error != ERROR_SUCCESS ? error : ERROR_HANDLE_EOF);
  }
  file.Close();
  return TextFromAnsi(bytes);
}
