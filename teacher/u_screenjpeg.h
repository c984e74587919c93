// The remote desktop viewer's JPEG decoder: libjpeg with an error handler
// that refuses every damaged frame instead of ending the program. Portable,
// so that the very routine the viewer runs is also fuzzed natively.
#pragma once
#include <memory>
#include <stdexcept>
#include <vector>

#include "gui/pixel_target.h"

// A frame that is not a whole, sound JPEG picture of an acceptable size.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest of the scale-down factors 2, 4 and 8 at which a picture of
// width x height still covers its size when fitted into area (scaled down
// with its aspect ratio kept, never enlarged); 1 when none does.
int CoveringScaleDenominator(int width, int height, int areaWidth, int areaHeight);

class TScreenJpeg {
 public:
  TScreenJpeg();
  ~TScreenJpeg();
  TScreenJpeg(const TScreenJpeg&) = delete;
  TScreenJpeg& operator=(const TScreenJpeg&) = delete;

  // Decodes the JPEG bytes into target, which takes the picture's size.
  // Raises EInvalidGraphic for anything the decoder finds wrong, damaged
  // data included (a decoder would otherwise fill the rest with grey), and
  // for a progressive frame of far more scans than any encoder writes; the
  // target may then hold part of the picture. Never ends the program.
  void Decode(const std::vector<unsigned char>& bytes, gui::PixelTarget& target);
  // The same at the smallest of libjpeg's reduced scales whose picture
  // still covers the picture fitted into area: a thumbnail skips most of
  // the work of a full-size decode. An area of 0 x 0 is the full size.
  void DecodeToCover(const std::vector<unsigned char>& bytes, gui::PixelTarget& target, int areaWidth,
                     int areaHeight);

  struct State;  // libjpeg's, kept out of this header

 private:
  std::unique_ptr<State> state_;
};
