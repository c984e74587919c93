/*
 * Reads and writes a window's stored outer bounds under a user's registry key, and moves a window
 * back when it lies off screen. StoredBounds and StoreBounds build the same value names from the
 * prefix. The scale is saved alongside the bounds so that a later read at another scale can adjust
 * the stored size.
 */
#include "teacher/u_storedplacement.h"

#include "gui/dpi.h"
#include "teacher/u_placement.h"

namespace {
constexpr wchar_t kScaleValue[] = L"PixelsPerInch";
}  // namespace

RECT StoredBounds(const RegistryKey& user, const std::wstring& prefix, const RECT& designed, UINT dpi) {
  int left = designed.left, top = designed.top;
  const int designWidth = designed.right - designed.left, designHeight = designed.bottom - designed.top;
  int width = designWidth, height = designHeight;
  // Each value stands alone: when only Top is stored, the window keeps its designed left, width
  // and height and takes the stored top.
  if (auto value = user.ReadInteger(prefix + L"Top")) top = *value;
  if (auto value = user.ReadInteger(prefix + L"Left")) left = *value;
  if (auto value = user.ReadInteger(prefix + L"Width")) width = *value;
  if (auto value = user.ReadInteger(prefix + L"Height")) height = *value;
  // Bounds stored without a scale are taken as measured at the design scale.
  const int storedDpi = user.ReadInteger(prefix + kScaleValue).value_or(static_cast<int>(gui::kDesignDpi));
  ApplyScaleRule(width, height, designWidth, designHeight, storedDpi, static_cast<int>(dpi));
  return {left, top, SaturatedSum(left, width), SaturatedSum(top, height)};
}

void StoreBounds(RegistryKey& user, const std::wstring& prefix, const RECT& bounds, UINT dpi) {
  // StoredBounds later reads this to tell at which scale the width and height were measured.
  user.WriteInteger(prefix + kScaleValue, static_cast<int>(dpi));
  user.WriteInteger(prefix + L"Top", bounds.top);
  user.WriteInteger(prefix + L"Left", bounds.left);
  user.WriteInteger(prefix + L"Width", bounds.right - bounds.left);
  user.WriteInteger(prefix + L"Height", bounds.bottom - bounds.top);
}

void KeepOnScreen(gui::Form& form) {
  RECT bounds = form.OuterBounds();
  int left = bounds.left, top = bounds.top;
  ApplyOffScreenRule(left, top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // An unchanged position leaves the window untouched. OffsetRect moves the window without
  // changing its size.
  if (left == bounds.left && top == bounds.top) return;
  OffsetRect(&bounds, left - bounds.left, top - bounds.top);
  form.SetOuterBounds(bounds);
}
