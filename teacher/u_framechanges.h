// Which parts of a new remote desktop frame differ from the picture shown
// before it, found band by band while the decoder's output is still in the
// cache, so that only those parts are painted. A pupil's screen mostly stays
// as it was between frames, and putting a whole 1920 x 1080 picture on the
// screen costs more than decoding it. Portable, pure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Columns [Left, Right) of a row of pixels; empty when Left >= Right.
struct PixelSpan {
  int Left = 0, Right = 0;
  bool Empty() const { return Left >= Right; }
  bool operator==(const PixelSpan&) const = default;
};

// A rectangle of the picture, right and bottom edges excluded.
struct PictureArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const PictureArea&) const = default;
};

// The span of a row of 32-bit pixels in which now differs from before, in
// whole blocks of 16 pixels (64 bytes) clipped to the width: the compare
// goes from either end and stops at the first difference, so a row that
// changed across its whole width costs little.
PixelSpan ChangedSpan(const std::uint8_t* now, const std::uint8_t* before, int width);

// The changed areas of one frame, built band by band from the top. Bands
// that change one after the other join into one area over their widest
// span: a few large paints cost less than many small ones.
class FrameChanges {
 public:
  void Clear() { areas_.clear(); }
  // Compares rows [top, bottom) of two pictures of the given width whose
  // rows lie stride bytes apart; now and before point at their row top.
  void CompareBand(const std::uint8_t* now, const std::uint8_t* before, size_t stride, int top, int bottom,
                   int width);
  // The rows [top, bottom) whose widest changed span is span.
  void AddBand(int top, int bottom, PixelSpan span);
  const std::vector<PictureArea>& Areas() const { return areas_; }

 private:
  std::vector<PictureArea> areas_;
};
