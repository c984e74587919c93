#include "teacher/u_storedplacement.h"

#include "teacher/u_placement.h"

RECT StoredBounds(const RegistryKey& user, const std::wstring& prefix, const RECT& designed) {
  int left = designed.left, top = designed.top;
  int width = designed.right - designed.left, height = designed.bottom - designed.top;
  if (auto value = user.ReadInteger(prefix + L"Top")) top = *value;
  if (auto value = user.ReadInteger(prefix + L"Left")) left = *value;
  if (auto value = user.ReadInteger(prefix + L"Width")) width = *value;
  if (auto value = user.ReadInteger(prefix + L"Height")) height = *value;
  return {left, top, SaturatedSum(left, width), SaturatedSum(top, height)};
}

void StoreBounds(RegistryKey& user, const std::wstring& prefix, const RECT& bounds) {
  user.WriteInteger(prefix + L"Top", bounds.top);
  user.WriteInteger(prefix + L"Left", bounds.left);
  user.WriteInteger(prefix + L"Width", bounds.right - bounds.left);
  user.WriteInteger(prefix + L"Height", bounds.bottom - bounds.top);
}

void KeepOnScreen(gui::Form& form) {
  RECT bounds = form.OuterBounds();
  int left = bounds.left, top = bounds.top;
  ApplyOffScreenRule(left, top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (left == bounds.left && top == bounds.top) return;
  OffsetRect(&bounds, left - bounds.left, top - bounds.top);
  form.SetOuterBounds(bounds);
}
