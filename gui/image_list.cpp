/*
 * Keeps a system image list of one picture size, filled from a bitmap strip resource of the
 * program file. Properties set the design size and the strip name. Loaded builds the list once,
 * and DpiChanged destroys and rebuilds it at the owner form's current scale. Each build tries the
 * strip drawn for that size before falling back to the design one.
 */
#include "gui/image_list.h"

#include <stdexcept>

#include "gui/comctl.h"
#include "gui/dpi.h"
#include "gui/form.h"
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

namespace {

// Images are artwork of the program file, the same in every language.
HBITMAP LoadStrip(const std::wstring& name) {
  return static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// "COMMANDS16" drawn at 24 pixels: "COMMANDS24".
std::wstring StripAtSize(const std::wstring& designName, int pixels) {
  // "COMMANDS16": the last non-digit is at index 7, so the stem is "COMMANDS". A name without
  // digits keeps its whole text, and an all-digit name keeps none of it.
  const size_t digits = designName.find_last_not_of(L"0123456789") + 1;
  return designName.substr(0, digits) + std::to_wstring(pixels);
}

}  // namespace

void ImageList::Loaded() {
  if (!handle_) Load();
}

void ImageList::DpiChanged() {
  if (handle_) comctl::ImageList_Destroy(handle_);
  handle_ = nullptr;
  Load();
}

void ImageList::Load() {
  // Without an owner form, the design scale is used.
  const UINT dpi = Owner ? Owner->CurrentDpi() : kDesignDpi;
  pixelWidth_ = ArtworkPixels(width_, dpi);
  pixelHeight_ = ArtworkPixels(height_, dpi);
  HBITMAP bitmap = bitmap_.empty() ? nullptr : LoadStrip(StripAtSize(bitmap_, pixelWidth_));
  if (!bitmap && !bitmap_.empty()) {
    // A program without that scale's drawing shows the design one, smaller
    // rather than blurred.
    pixelWidth_ = width_;
    pixelHeight_ = height_;
    bitmap = LoadStrip(bitmap_);
    if (!bitmap) throw std::runtime_error("missing image strip " + WideToUtf8(bitmap_));
  }
  // The list is made even without a strip, so Count and Draw work on an empty list.
  handle_ = comctl::ImageList_Create(pixelWidth_, pixelHeight_, ILC_COLOR32, 4, 4);
  // The remembered colour is applied again because DpiChanged replaces the list.
  if (hasBackground_) comctl::ImageList_SetBkColor(handle_, background_);
  if (!bitmap) return;
  comctl::ImageList_Add(handle_, bitmap, nullptr);
  DeleteObject(bitmap);
}

int ImageList::Count() const { return handle_ ? comctl::ImageList_GetImageCount(handle_) : 0; }

void ImageList::SetBackgroundColor(COLORREF color) {
  hasBackground_ = true;
  background_ = color;
  if (handle_) comctl::ImageList_SetBkColor(handle_, color);
}

void ImageList::Draw(HDC dc, int index, int x, int y, bool enabled) const {
  // An index outside the list draws nothing. A disabled picture is drawn blended at 50 %.
  if (!handle_ || index < 0 || index >= Count()) return;
  comctl::ImageList_Draw(handle_, index, dc, x, y, enabled ? ILD_NORMAL : ILD_NORMAL | ILD_BLEND50);
}

}  // namespace gui
