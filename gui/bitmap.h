// A device-independent bitmap that a program can write pixels into
// directly: 32 bits per pixel, blue-green-red-unused, rows top to bottom,
// with a memory device context that has it selected for drawing from.
// Resizing reallocates only when the size changes, so a stream of pictures
// of one size reuses the same memory. A decoder writes into it directly as
// a pixel target.
#pragma once
#include <windows.h>

#include <cstdint>

#include "gui/pixel_target.h"

namespace gui {

class Bitmap final : public PixelTarget {
 public:
  Bitmap() = default;
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Keeps the pixels when the size is unchanged; otherwise they are black.
  void SetSize(int width, int height) override;
  std::uint8_t* Row(int y) const override { return bits_ + static_cast<size_t>(y) * Stride(); }
  size_t Stride() const { return static_cast<size_t>(width_) * 4; }
  // A memory device context with the bitmap selected; null while empty.
  HDC Dc() const { return dc_; }
  // Exchanges pixels and size with another bitmap, without copying: for a
  // picture drawn off screen and then shown whole.
  void Swap(Bitmap& other) noexcept;
  // Onto dc at that place and size: copied when the size is its own,
  // else averaged down (or stretched) so that text stays readable.
  void Draw(HDC dc, int left, int top, int width, int height) const;

 private:
  void Release();
  int width_ = 0, height_ = 0;
  HBITMAP handle_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  HDC dc_ = nullptr;
  std::uint8_t* bits_ = nullptr;
};

}  // namespace gui
