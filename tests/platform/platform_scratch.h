// Scratch places for the platform tests. ctest runs every case as a process
// of its own, possibly at the same time as the others, and all cases of one
// executable share one Wine prefix; so each case works under names that no
// other case uses and removes them again, and never relies on what an
// earlier case left behind.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/tqregistry.h"

// The running case's name and process id, usable in key and file names.
inline std::wstring UniqueName() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '-';
  return L"Velmora-" + std::wstring(name.begin(), name.end()) + L"-" + std::to_wstring(GetCurrentProcessId());
}

// Removes root\path and everything below it, in the 32-bit view.
inline void DeleteKeyTree(HKEY root, const std::wstring& path) {
  if (auto key = RegistryKey::Open(root, path, KEY_ALL_ACCESS)) RegDeleteTreeW(key->Handle(), nullptr);
  DeleteRegistryKey(root, path);
}

// A key of the case's own; its path has the usual leading backslash.
class ScratchKey {
 public:
  explicit ScratchKey(HKEY root = HKEY_CURRENT_USER)
      : root_(root), path_(std::wstring(kParent) + L"\\" + UniqueName()) {}
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  ~ScratchKey() {
    DeleteKeyTree(root_, path_);
    DeleteRegistryKey(root_, kParent);  // only once no other case holds a key below it
  }
  HKEY Root() const { return root_; }
  const std::wstring& Path() const { return path_; }

 private:
  static constexpr const wchar_t* kParent = L"\\Software\\VelmoraTests";
  HKEY root_;
  std::wstring path_;
};

// A folder of the case's own under %TEMP%; Path() ends in a backslash.
class TempFolder {
 public:
  TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp, length) + UniqueName() + L"\\";
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Writes raw bytes; an empty file when bytes is empty.
inline void WriteBytes(const std::wstring& fileName, const std::string& bytes) {
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

inline std::string ReadBytes(const std::wstring& fileName) {
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
