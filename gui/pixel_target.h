// Where a decoder puts a picture: 32 bits per pixel, blue-green-red-unused,
// rows top to bottom. The decoder names the size first and then writes each
// row where Row points, so a target chooses its own memory and row layout
// and nothing is copied after decoding. Portable: the window's bitmap is one
// target, a plain buffer in a native test another.
#pragma once
#include <cstdint>

namespace gui {

class PixelTarget {
 public:
  // May raise when the memory for that size cannot be had.
  virtual void SetSize(int width, int height) = 0;
  // Room for width x 4 bytes of row y, 0 <= y < height.
  virtual std::uint8_t* Row(int y) const = 0;

 protected:
  ~PixelTarget() = default;  // targets are never owned through this interface
};

}  // namespace gui
