#include "gui/comctl.h"

#include "shared/tqsyslib.h"

namespace gui::comctl {

namespace {

// The function of that name, looked up once per call site; Declared is the
// SDK's declaration, which gives the type without importing anything.
template <auto Declared>
decltype(Declared) Function(const char* name) {
  static const auto function = SystemFunction<decltype(Declared)>(L"comctl32.dll", name);
  return function;
}

// Calls the function when it is there; else the result of a failed call.
template <auto Declared, typename... Arguments>
auto Call(const char* name, Arguments... arguments) {
  const auto function = Function<Declared>(name);
  return function ? function(arguments...) : decltype(function(arguments...)){};
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  return Call<&::InitCommonControlsEx>("InitCommonControlsEx", controls);
}

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow) {
  return Call<&::ImageList_Create>("ImageList_Create", width, height, flags, initial, grow);
}

BOOL ImageList_Destroy(HIMAGELIST list) { return Call<&::ImageList_Destroy>("ImageList_Destroy", list); }

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  return Call<&::ImageList_Add>("ImageList_Add", list, image, mask);
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return Call<&::ImageList_GetImageCount>("ImageList_GetImageCount", list);
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  return Call<&::ImageList_SetBkColor>("ImageList_SetBkColor", list, color);
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return Call<&::ImageList_Draw>("ImageList_Draw", list, index, dc, x, y, style);
}

}  // namespace gui::comctl
