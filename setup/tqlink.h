// Windows shortcuts (.lnk files), written through the shell's link object.
// The calling thread must have initialised COM.
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>

// Raised when a COM object or one of its interfaces cannot be had; carries the COM result.
class EOleSysError : public std::runtime_error {
 public:
  explicit EOleSysError(HRESULT errorCode);
  HRESULT ErrorCode() const { return errorCode_; }

 private:
  HRESULT errorCode_;
};

// Saves a shortcut to linkFile (creating its folders, replacing a file); true when saved; raises EOleSysError.
bool CreateShortcut(const std::wstring& target, const std::wstring& arguments, const std::wstring& workingFolder,
                    const std::wstring& linkFile, const std::wstring& description, const std::wstring& iconPath,
                    int iconIndex);
