/*
 * Scales a 32-bit picture down by averaging blocks of pixels, and greys a picture out. Both write
 * through the PixelTarget interface, and PixelBuffer is an in-memory target. ScaleDown sizes the
 * target first, then fills each target row by summing the colour bytes of every source pixel in
 * each block and writing their rounded averages, with the fourth byte set to zero. Fade works in
 * place on a picture that has already been written.
 */
#include "gui/picture_scale.h"

#include <algorithm>

namespace gui {

void PixelBuffer::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  // Four bytes per pixel with rows packed and no padding, matching Stride.
  pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

namespace {

// Where the source pixels of target pixel i begin, for n target pixels over
// a source of length s: the blocks tile the source exactly.
int BlockStart(int i, int n, int s) { return static_cast<int>(static_cast<long long>(i) * s / n); }

}  // namespace

void ScaleDown(const std::uint8_t* pixels, size_t stride, int sourceWidth, int sourceHeight, PixelTarget& target,
               int width, int height) {
  // Clamping means the picture is never enlarged; a negative size becomes 0 and leaves the target
  // empty.
  width = std::clamp(width, 0, sourceWidth);
  height = std::clamp(height, 0, sourceHeight);
  target.SetSize(width, height);
  if (width == 0 || height == 0) return;
  // One row of sums, with three channels per target column, cleared for each target row.
  std::vector<std::uint32_t> sums(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    // For example, 10 source rows into 3 gives blocks starting at 0, 3 and 6 and ending at 10, so
    // the blocks are 3, 3 and 4 rows.
    const int top = BlockStart(y, height, sourceHeight), bottom = BlockStart(y + 1, height, sourceHeight);
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = top; sy < bottom; ++sy) {
      const std::uint8_t* row = pixels + stride * static_cast<size_t>(sy);
      for (int x = 0; x < width; ++x) {
        const int left = BlockStart(x, width, sourceWidth), right = BlockStart(x + 1, width, sourceWidth);
        std::uint32_t* sum = &sums[static_cast<size_t>(x) * 3];
        for (int sx = left; sx < right; ++sx) {
          const std::uint8_t* p = row + static_cast<size_t>(sx) * 4;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
    }
    std::uint8_t* out = target.Row(y);
    for (int x = 0; x < width; ++x) {
      // Each block has at least one pixel because the clamp keeps width and height within the
      // source's. Adding area/2 rounds to the nearest value.
      const int area = (BlockStart(x + 1, width, sourceWidth) - BlockStart(x, width, sourceWidth)) * (bottom - top);
      const std::uint32_t* sum = &sums[static_cast<size_t>(x) * 3];
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
      out[x * 4 + 3] = 0;
    }
  }
}

void Fade(PixelTarget& picture, int width, int height) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.Row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      // Luma, then halfway to white.
      const int grey = (p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8;
      // For example, black becomes 127 and white stays 255.
      const auto faded = static_cast<std::uint8_t>((grey + 255) / 2);
      p[0] = p[1] = p[2] = faded;
    }
  }
}

}  // namespace gui
