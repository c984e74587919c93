/*
 * Creates shortcut files through the shell's COM link object. CreateShortcut gets the link and its
 * IPersistFile interface, and Check throws EOleSysError when either cannot be had; it then sets
 * the link's fields, creates the parent folder and saves. ComPtr releases each interface on every
 * exit, a throw included. The exception's message comes from ComErrorText: the system's text for
 * the code, followed by the code in hexadecimal.
 */
#include "setup/tqlink.h"

#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>

namespace {

// The system's own text for the result, in the system's language.
std::string ComErrorText(HRESULT errorCode) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // When the lookup fails, length is 0 and buffer stays null, which gives an empty text.
  std::wstring text(buffer ? buffer : L"", length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  char code[16];
  // Always eight hex digits: 0x80004005 prints as "80004005", and the message becomes "text
  // (80004005)", or just "(80004005)" when the system has no text.
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(errorCode));
  std::string result;
  if (!text.empty()) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    result.resize(size > 0 ? size : 0);
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    result += " ";
  }
  return result + "(" + code + ")";
}

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  T* operator->() const { return pointer_; }
  T* Get() const { return pointer_; }
  // For out-parameters only; it does not release a pointer already held, so use it only on an
  // empty ComPtr.
  void** Out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

void Check(HRESULT result) {
  if (FAILED(result)) throw EOleSysError(result);
}

}  // namespace

EOleSysError::EOleSysError(HRESULT errorCode) : std::runtime_error(ComErrorText(errorCode)), errorCode_(errorCode) {}

bool CreateShortcut(const std::wstring& target, const std::wstring& arguments, const std::wstring& workingFolder,
                    const std::wstring& linkFile, const std::wstring& description, const std::wstring& iconPath,
                    int iconIndex) {
  ComPtr<IShellLinkW> link;
  Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Out()));
  ComPtr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.Out()));
  // The link object keeps whatever it accepts; a field it refuses stays empty.
  link->SetPath(target.c_str());
  link->SetArguments(arguments.c_str());
  link->SetWorkingDirectory(workingFolder.c_str());
  link->SetDescription(description.c_str());
  link->SetIconLocation(iconPath.c_str(), iconIndex);
  std::error_code ignored;  // a folder that cannot be made shows up as a failed save
  const std::filesystem::path folder = std::filesystem::path(linkFile).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  // Only S_OK counts as saved; any other result, success or failure, gives false instead of a
  // throw.
  return file->Save(linkFile.c_str(), FALSE) == S_OK;
}
