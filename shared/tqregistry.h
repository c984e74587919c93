// One owner for a registry key handle. Both programs keep their settings in
// the registry's 32-bit view, so every key opened here is opened in that
// view; callers never pass KEY_WOW64_32KEY themselves. Key paths are written
// the way the rest of the code writes them, with one leading backslash, and
// are taken relative to the root the caller names.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RegistryKey {
 public:
  // Opens root\path in the 32-bit view; one leading backslash in path is allowed. nullopt on failure.
  static std::optional<RegistryKey> Open(HKEY root, const std::wstring& path, REGSAM access);
  // Opens or creates.
  static std::optional<RegistryKey> Create(HKEY root, const std::wstring& path, REGSAM access);

  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool ValueExists(const std::wstring& name) const;
  std::optional<std::int32_t> ReadInteger(const std::wstring& name) const;  // only REG_DWORD; nullopt when missing or another type/size
  std::optional<std::wstring> ReadString(const std::wstring& name) const;   // REG_SZ or REG_EXPAND_SZ as stored; nullopt otherwise
  bool WriteInteger(const std::wstring& name, std::int32_t value);           // REG_DWORD
  bool WriteString(const std::wstring& name, const std::wstring& value);     // REG_SZ
  HKEY Handle() const;

 private:
  explicit RegistryKey(HKEY handle) : handle_(handle) {}
  HKEY handle_ = nullptr;
};

// The raw type and bytes of a value of an open key, for the value types the
// class above does not read; nullopt when the value is missing or unreadable.
struct RegistryData {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};
std::optional<RegistryData> ReadRegistryData(HKEY key, const std::wstring& name);

// Deletes root\path with its values (not a key that has subkeys), in the
// 32-bit view like every key above.
bool DeleteRegistryKey(HKEY root, const std::wstring& path);
