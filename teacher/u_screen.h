// What every remote desktop frame passes through, made once when the
// program starts and reused for every frame: the frame's bytes, the JPEG
// decoder and the decoded picture at full size.
#pragma once
#include <memory>
#include <stdexcept>
#include <vector>

#include "gui/bitmap.h"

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

  // Decodes the JPEG bytes into bitmap, which takes the picture's size.
  // Raises EInvalidGraphic for anything the decoder finds wrong, damaged
  // data included (a decoder would otherwise fill the rest with grey);
  // the bitmap may then hold part of the picture. Never ends the program.
  void Decode(const std::vector<unsigned char>& bytes, gui::Bitmap& bitmap);

  struct State;  // libjpeg's, kept out of this header

 private:
  std::unique_ptr<State> state_;
};

extern std::vector<unsigned char> ScreenStream;
extern TScreenJpeg ScreenJpeg;
extern gui::Bitmap ScreenBitmap;
