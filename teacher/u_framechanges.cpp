/*
 * Finds the changed region of a frame. ChangedSpan scans a row's 16-pixel blocks inward from both
 * ends, and CompareBand widens one span over a band of rows. AddBand then merges that band into
 * the previous area when the two touch vertically. Merging only looks at the last area, so bands
 * join only when passed in order from the top; Clear starts a new frame.
 */
#include "teacher/u_framechanges.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBlockPixels = 16;
constexpr int kPixelBytes = 4;

// Not memcmp: the Windows C runtime's compares byte by byte, slower than
// the decode it is meant to save. Pixels are whole 32-bit words.
bool BlockDiffers(const std::uint8_t* now, const std::uint8_t* before, int first, int last) {
  // ORing the XORs and testing once at the end keeps the loop free of branches; memcpy reads each
  // word without assuming alignment.
  std::uint32_t difference = 0;
  for (int x = first; x < last; ++x) {
    std::uint32_t a, b;
    std::memcpy(&a, now + x * kPixelBytes, sizeof a);
    std::memcpy(&b, before + x * kPixelBytes, sizeof b);
    difference |= a ^ b;
  }
  return difference != 0;
}

}  // namespace

PixelSpan ChangedSpan(const std::uint8_t* now, const std::uint8_t* before, int width) {
  // Rounded up: width 100 gives 7 blocks, the last covering pixels 96 to 99 through blockEnd.
  const int blocks = (width + kBlockPixels - 1) / kBlockPixels;
  const auto blockEnd = [width](int block) { return std::min((block + 1) * kBlockPixels, width); };
  int left = 0;
  while (left < blocks && !BlockDiffers(now, before, left * kBlockPixels, blockEnd(left))) ++left;
  // No block differs, so the span is empty.
  if (left == blocks) return {};
  int right = blocks - 1;
  while (right > left && !BlockDiffers(now, before, right * kBlockPixels, blockEnd(right))) --right;
  return {left * kBlockPixels, blockEnd(right)};
}

void FrameChanges::CompareBand(const std::uint8_t* now, const std::uint8_t* before, size_t stride, int top,
                               int bottom, int width) {
  PixelSpan widest;
  for (int y = top; y < bottom; ++y, now += stride, before += stride) {
    const PixelSpan span = ChangedSpan(now, before, width);
    if (span.Empty()) continue;
    widest = widest.Empty() ? span : PixelSpan{std::min(widest.Left, span.Left), std::max(widest.Right, span.Right)};
    if (widest.Left == 0 && widest.Right == width) break;  // the rest of the band cannot widen it
  }
  AddBand(top, bottom, widest);
}

void FrameChanges::AddBand(int top, int bottom, PixelSpan span) {
  // An empty band adds nothing, so an unchanged band between two changed ones breaks the run and
  // the next changed band starts a new area.
  if (span.Empty() || top >= bottom) return;
  // An area ending at row 32 and a band [32, 48) over columns 0..64 become one area down to row
  // 48, at least as wide as 0..64.
  if (!areas_.empty() && areas_.back().Bottom == top) {
    PictureArea& last = areas_.back();
    last.Left = std::min(last.Left, span.Left);
    last.Right = std::max(last.Right, span.Right);
    last.Bottom = bottom;
    return;
  }
  areas_.push_back({span.Left, top, span.Right, bottom});
}
