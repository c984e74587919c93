/*
 * Implements the Bitmap's lifetime. SetSize allocates a top-down 32-bit DIB section and a memory
 * DC with it selected, and Release undoes both in reverse order. Swap trades every field between
 * two bitmaps, and Draw copies the bitmap onto another DC or halftone-stretches it there.
 */
#include "gui/bitmap.h"

#include <stdexcept>
#include <utility>

namespace gui {

Bitmap::~Bitmap() { Release(); }

void Bitmap::Release() {
  // The DC's earlier object is put back before the DC is deleted, so the bitmap is no longer
  // selected when DeleteObject frees it; every field then returns to the empty state that Empty
  // and Dc report.
  if (dc_) {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  if (handle_) DeleteObject(handle_);
  dc_ = nullptr;
  handle_ = nullptr;
  previous_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

void Bitmap::SetSize(int width, int height) {
  // An unchanged size returns early and keeps the pixels; a zero or negative size leaves the
  // bitmap empty after Release.
  if (width == width_ && height == height_) return;
  Release();
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  handle_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  dc_ = handle_ ? CreateCompatibleDC(nullptr) : nullptr;
  // On failure the half-made pair is released before the throw, so the bitmap is left empty rather
  // than half set up.
  if (!handle_ || !dc_) {
    Release();
    throw std::runtime_error("no memory for a bitmap of that size");
  }
  previous_ = SelectObject(dc_, handle_);
  bits_ = static_cast<std::uint8_t*>(bits);
  width_ = width;
  height_ = height;
}

void Bitmap::Swap(Bitmap& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(handle_, other.handle_);
  std::swap(previous_, other.previous_);
  std::swap(dc_, other.dc_);
  std::swap(bits_, other.bits_);
}

void Bitmap::Draw(HDC dc, int left, int top, int width, int height) const {
  if (width == width_ && height == height_) {
    BitBlt(dc, left, top, width, height, dc_, 0, 0, SRCCOPY);
    return;
  }
  // HALFTONE averages source pixels when shrinking, and the platform wants the brush origin reset
  // after that mode is chosen.
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, left, top, width, height, dc_, 0, 0, width_, height_, SRCCOPY);
}

}  // namespace gui
