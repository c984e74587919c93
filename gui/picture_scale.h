// Making a small picture of a large one: each pixel of the small picture is
// the average of the block of the large one that it stands for, so text and
// thin lines fade instead of breaking up as they do when pixels are dropped.
// Portable, pure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/pixel_target.h"

namespace gui {

// A picture in memory of its own, for pictures that are not shown as they
// are (a decoded frame on its way to a thumbnail).
class PixelBuffer final : public PixelTarget {
 public:
  void SetSize(int width, int height) override;
  std::uint8_t* Row(int y) const override { return const_cast<std::uint8_t*>(pixels_.data()) + Stride() * y; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Stride() const { return static_cast<size_t>(width_) * 4; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// The source's pixels (32 bits each, rows of stride bytes) scaled to
// width x height into target, which takes that size. Never enlarges: a
// size larger than the source's is the source's.
void ScaleDown(const std::uint8_t* pixels, size_t stride, int sourceWidth, int sourceHeight, PixelTarget& target,
               int width, int height);

// The pixels in shades of grey, lighter than they were: a picture that is
// no longer current.
void Fade(PixelTarget& picture, int width, int height);

}  // namespace gui
