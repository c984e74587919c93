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

  struct State;  // libjpeg's, kept out of this header

 private:
  std::unique_ptr<State> state_;
};
