/*
 * Wraps a registry key handle in a move-only owner. Open and Create return nullopt on failure,
 * always add KEY_WOW64_32KEY, and strip one leading backslash from the path. ReadInteger accepts
 * only a REG_DWORD of exactly four bytes. ReadString gets its bytes from ReadRegistryData, which
 * grows its buffer until the value fits, and cuts the text at the first NUL. Writes store a
 * REG_DWORD or a NUL-terminated REG_SZ. A moved-from key holds a null handle, so its destructor
 * closes nothing.
 */
#include "shared/tqregistry.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The registry API takes paths relative to the root; ours start with one
// backslash to say so.
std::wstring RelativePath(const std::wstring& path) {
  // Only one backslash is removed, so L"\\Software\\X" becomes L"Software\\X" and L"\\\\A" becomes
  // L"\\A". An empty path stays empty.
  return !path.empty() && path.front() == L'\\' ? path.substr(1) : path;
}

}  // namespace

std::optional<RegistryKey> RegistryKey::Open(HKEY root, const std::wstring& path, REGSAM access) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, RelativePath(path).c_str(), 0, access | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  return RegistryKey(handle);
}

std::optional<RegistryKey> RegistryKey::Create(HKEY root, const std::wstring& path, REGSAM access) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, RelativePath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access | KEY_WOW64_32KEY,
                      nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return std::nullopt;
  return RegistryKey(handle);
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    // The handle this key already owns is closed before it takes the other's, so assignment never
    // leaks the key it replaces.
    if (handle_) RegCloseKey(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  if (handle_) RegCloseKey(handle_);
}

bool RegistryKey::ValueExists(const std::wstring& name) const {
  return RegQueryValueExW(handle_, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::int32_t> RegistryKey::ReadInteger(const std::wstring& name) const {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(handle_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  // The bit pattern is kept as it is, so a stored 0xFFFFFFFF reads back as -1.
  return static_cast<std::int32_t>(value);
}

std::optional<std::wstring> RegistryKey::ReadString(const std::wstring& name) const {
  auto data = ReadRegistryData(handle_, name);
  if (!data || (data->type != REG_SZ && data->type != REG_EXPAND_SZ)) return std::nullopt;
  // An odd trailing byte is dropped by the integer division: 7 bytes give 3 characters.
  std::wstring text(data->bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data->bytes.data(), text.size() * sizeof(wchar_t));
  // Stored strings normally end in a NUL, but nothing forces a writer to add one.
  if (auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return text;
}

bool RegistryKey::WriteInteger(const std::wstring& name, std::int32_t value) {
  // This mirrors ReadInteger: -1 is stored as 0xFFFFFFFF.
  const DWORD data = static_cast<DWORD>(value);
  return RegSetValueExW(handle_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
         ERROR_SUCCESS;
}

bool RegistryKey::WriteString(const std::wstring& name, const std::wstring& value) {
  // The size counts the terminating NUL, so "ab" is written as 6 bytes.
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(handle_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size) ==
         ERROR_SUCCESS;
}

HKEY RegistryKey::Handle() const { return handle_; }

std::optional<RegistryData> ReadRegistryData(HKEY key, const std::wstring& name) {
  RegistryData data;
  DWORD size = 0;
  // With a null buffer this call only reports the type and the size the value needs.
  LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &data.type, nullptr, &size);
  // Another writer may grow the value between asking for its size and reading it.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.bytes.resize(size + 1);  // never an empty buffer: a null one would only ask for the size again
    size = static_cast<DWORD>(data.bytes.size());
    // size is reset to the buffer's length on each pass, because on ERROR_MORE_DATA the call
    // overwrites it with the length still needed.
    status = RegQueryValueExW(key, name.c_str(), nullptr, &data.type, data.bytes.data(), &size);
    if (status == ERROR_SUCCESS) {
      // The vector is trimmed to the bytes actually returned, dropping the spare byte.
      data.bytes.resize(size);
      return data;
    }
  }
  // Any other status, such as a missing value or denied access, ends the loop here.
  return std::nullopt;
}

bool DeleteRegistryKey(HKEY root, const std::wstring& path) {
  return RegDeleteKeyExW(root, RelativePath(path).c_str(), KEY_WOW64_32KEY, 0) == ERROR_SUCCESS;
}
