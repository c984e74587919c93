// A remote desktop frame through the very decoder and error handler the
// viewer uses, and with it reused from frame to frame as the viewer does.
// A frame is either decoded into a picture within the size ceiling, with
// every row written inside its bounds, or refused with EInvalidGraphic;
// either way the next sound frame decodes as it always does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "teacher/u_protocol.h"
#include "teacher/u_screenjpeg.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Rows with guard bytes before, between and after them: libjpeg is not
// built with the sanitizers, so a row written past its end would go
// unnoticed if the guards did not show it.
class GuardedPixels final : public gui::PixelTarget {
 public:
  void SetSize(int width, int height) override {
    FUZZ_CHECK(IsAcceptableFrameSize(width, height));
    ++sizeCalls_;
    if (width != width_ || height != height_) {
      width_ = width;
      height_ = height;
      memory_.reset(new std::uint8_t[Offset(height) + kGuard]);
    }
    for (int y = 0; y <= height_; ++y) std::fill_n(Guard(y), kGuard, kPattern);
  }

  std::uint8_t* Row(int y) const override {
    FUZZ_CHECK(y >= 0 && y < height_);
    return memory_.get() + Offset(y) + kGuard;
  }

  bool GuardsIntact() const {
    for (int y = 0; y <= height_ && memory_; ++y)
      if (std::any_of(Guard(y), Guard(y) + kGuard, [](std::uint8_t b) { return b != kPattern; })) return false;
    return true;
  }

  // The picture's pixels without the guards.
  std::vector<std::uint8_t> Pixels() const {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height_; ++y) pixels.insert(pixels.end(), Row(y), Row(y) + Stride());
    return pixels;
  }

  int SizeCalls() const { return sizeCalls_; }
  void ResetSizeCalls() { sizeCalls_ = 0; }

 private:
  static constexpr size_t kGuard = 16;
  static constexpr std::uint8_t kPattern = 0xA5;
  size_t Stride() const { return static_cast<size_t>(width_) * 4; }
  // Where the guard in front of row y starts; the one of row height_ closes the last row.
  size_t Offset(int y) const { return static_cast<size_t>(y) * (kGuard + Stride()); }
  std::uint8_t* Guard(int y) const { return memory_.get() + Offset(y); }

  int width_ = 0, height_ = 0;
  int sizeCalls_ = 0;
  std::unique_ptr<std::uint8_t[]> memory_;
};

std::vector<unsigned char> ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One decoder for every frame, as in the viewer.
TScreenJpeg decoder;
GuardedPixels picture;
std::vector<unsigned char> referenceFrame;
std::vector<std::uint8_t> referencePixels;

std::vector<std::uint8_t> DecodeReference() {
  GuardedPixels target;
  decoder.Decode(referenceFrame, target);
  FUZZ_CHECK(target.GuardsIntact());
  return target.Pixels();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  referenceFrame = ReadFile(VELMORA_FUZZ_REFERENCE_FRAME);
  FUZZ_CHECK(!referenceFrame.empty());
  referencePixels = DecodeReference();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::vector<unsigned char> frame(data, data + size);
  picture.ResetSizeCalls();
  try {
    decoder.Decode(frame, picture);
    FUZZ_CHECK(picture.SizeCalls() == 1);
  } catch (const EInvalidGraphic&) {
    FUZZ_CHECK(picture.SizeCalls() <= 1);
  }
  FUZZ_CHECK(picture.GuardsIntact());
  FUZZ_CHECK(DecodeReference() == referencePixels);
  return 0;
}
