// Where a window of the console was when this user last closed it: the
// outer bounds as four values under the user's settings key ("Top",
// "Left", "Width", "Height" after a prefix naming the window), in pixels,
// with the display scale they were taken at ("PixelsPerInch"). Each value
// is read on its own, so one missing or mistyped value leaves only that
// one at the window's designed value.
#pragma once
#include <windows.h>

#include <string>

#include "gui/form.h"
#include "shared/tqregistry.h"

// The console's settings: the classroom under HKEY_LOCAL_MACHINE, the
// user's windows and choices under HKEY_CURRENT_USER.
inline constexpr wchar_t kSettingsKey[] = L"\\Software\\Brackwell\\Velmora";

// designed: the window's outer bounds as made, at dpi, the scale it shows at.
RECT StoredBounds(const RegistryKey& user, const std::wstring& prefix, const RECT& designed, UINT dpi);
void StoreBounds(RegistryKey& user, const std::wstring& prefix, const RECT& bounds, UINT dpi);
// A window left beyond the screen's right or bottom edge comes back on it.
void KeepOnScreen(gui::Form& form);
