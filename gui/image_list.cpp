#include "gui/image_list.h"

#include <stdexcept>

#include "gui/comctl.h"
#include "gui/form_resource.h"

namespace gui {

ImageList::~ImageList() {
  if (handle_) comctl::ImageList_Destroy(handle_);
}

void ImageList::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Width") width_ = ParseInt(value);
  else if (key == L"Height") height_ = ParseInt(value);
  else if (key == L"Bitmap") bitmap_ = value;
  else Component::SetProperty(key, value);
}

void ImageList::Loaded() {
  if (handle_) return;
  handle_ = comctl::ImageList_Create(width_, height_, ILC_COLOR32, 4, 4);
  if (bitmap_.empty()) return;
  // Images are artwork of the program file, the same in every language.
  auto bitmap = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), bitmap_.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) throw std::runtime_error("missing image strip " + WideToUtf8(bitmap_));
  comctl::ImageList_Add(handle_, bitmap, nullptr);
  DeleteObject(bitmap);
}

int ImageList::Count() const { return handle_ ? comctl::ImageList_GetImageCount(handle_) : 0; }

void ImageList::SetBackgroundColor(COLORREF color) {
  if (handle_) comctl::ImageList_SetBkColor(handle_, color);
}

void ImageList::Draw(HDC dc, int index, int x, int y, bool enabled) const {
  if (!handle_ || index < 0 || index >= Count()) return;
  comctl::ImageList_Draw(handle_, index, dc, x, y, enabled ? ILD_NORMAL : ILD_NORMAL | ILD_BLEND50);
}

}  // namespace gui
