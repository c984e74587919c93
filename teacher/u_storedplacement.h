// Where a window of the console was when this user last closed it: the
// outer bounds as four values under the user's settings key ("Top",
// "Left", "Width", "Height" after a prefix naming the window). Each value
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

RECT StoredBounds(const RegistryKey& user, const std::wstring& prefix, const RECT& designed);
void StoreBounds(RegistryKey& user, const std::wstring& prefix, const RECT& bounds);
// A window left beyond the screen's right or bottom edge comes back on it.
void KeepOnScreen(gui::Form& form);
