// The viewer's decoder on its own: what a sound frame becomes, which frames
// it refuses, and that after any refusal the next frame decodes as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agent/u_desktop.h"
#include "teacher/u_screenjpeg.h"

namespace {

// Refuses a size as a target does when the memory for it cannot be had.
struct NoMemory {};

class Pixels final : public gui::PixelTarget {
 public:
  void SetSize(int width, int height) override {
    ++SizeCalls;
    if (Refuse) throw NoMemory();
    Width = width;
    Height = height;
    Data.assign(static_cast<size_t>(width) * height * 4, 0);
  }
  std::uint8_t* Row(int y) const override { return Data.data() + static_cast<size_t>(y) * Width * 4; }

  int Width = 0, Height = 0, SizeCalls = 0;
  bool Refuse = false;
  mutable std::vector<std::uint8_t> Data;
};

std::vector<unsigned char> Encoded(const agent::RgbImage& image) {
  const std::string bytes = agent::EncodeJpeg(image, 95);
  return {bytes.begin(), bytes.end()};
}

// 16 x 8 pixels of one colour.
std::vector<unsigned char> FlatFrame(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  agent::RgbImage image{16, 8, {}};
  for (int i = 0; i < image.Width * image.Height; ++i) image.Pixels.insert(image.Pixels.end(), {r, g, b});
  return Encoded(image);
}

// 64 x 32 pixels of busy pattern: picture data of some length to cut into.
std::vector<unsigned char> BusyFrame() {
  agent::RgbImage image{64, 32, {}};
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      image.Pixels.insert(image.Pixels.end(),
                          {static_cast<std::uint8_t>(x * 37 + y * 91), static_cast<std::uint8_t>((x ^ y) * 13),
                           static_cast<std::uint8_t>(x * y)});
  return Encoded(image);
}

std::vector<unsigned char> FileBytes(const char* path) {
  std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

// Where the marker (0xFF, code) starts; the end when there is none.
size_t MarkerAt(const std::vector<unsigned char>& frame, unsigned char code) {
  for (size_t i = 0; i + 1 < frame.size(); ++i)
    if (frame[i] == 0xFF && frame[i + 1] == code) return i;
  ADD_FAILURE() << "no marker " << static_cast<int>(code);
  return frame.size();
}

// Cut halfway through the picture data that follows the start of scan.
std::vector<unsigned char> CutShort(const std::vector<unsigned char>& frame) {
  const size_t scan = MarkerAt(frame, 0xDA);
  return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(scan + (frame.size() - scan) / 2)};
}

// The frame with the size in its start-of-frame header replaced.
std::vector<unsigned char> Announcing(std::vector<unsigned char> frame, unsigned width, unsigned height) {
  const size_t header = MarkerAt(frame, 0xC0);
  if (header + 8 >= frame.size()) return frame;
  frame[header + 5] = static_cast<unsigned char>(height >> 8);
  frame[header + 6] = static_cast<unsigned char>(height);
  frame[header + 7] = static_cast<unsigned char>(width >> 8);
  frame[header + 8] = static_cast<unsigned char>(width);
  return frame;
}

void ExpectFlat(const Pixels& pixels, int b, int g, int r) {
  ASSERT_EQ(pixels.Width, 16);
  ASSERT_EQ(pixels.Height, 8);
  for (size_t i = 0; i < pixels.Data.size(); i += 4) {
    ASSERT_LE(std::abs(pixels.Data[i] - b), 3) << i;
    ASSERT_LE(std::abs(pixels.Data[i + 1] - g), 3) << i;
    ASSERT_LE(std::abs(pixels.Data[i + 2] - r), 3) << i;
  }
}

TEST(ScreenJpeg, DecodesIntoTheTargetsLayoutBlueGreenRed) {
  TScreenJpeg decoder;
  Pixels pixels;
  decoder.Decode(FlatFrame(200, 100, 50), pixels);
  EXPECT_EQ(pixels.SizeCalls, 1);
  ExpectFlat(pixels, 50, 100, 200);
}

TEST(ScreenJpeg, RefusesEveryUnsoundFrameAndDecodesTheNextOneAsBefore) {
  const std::vector<unsigned char> sound = BusyFrame();
  TScreenJpeg decoder;
  Pixels first;
  decoder.Decode(sound, first);
  ASSERT_EQ(first.Width, 64);
  ASSERT_EQ(first.Height, 32);
  struct Case {
    const char* what;
    std::vector<unsigned char> frame;
    bool sizeAsked;  // whether the target was asked to take a size first
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"not a JPEG picture", {'h', 'e', 'l', 'l', 'o'}, false},
      // libjpeg itself would fill the missing part with grey and carry on.
      {"cut short in its picture data", CutShort(sound), true},
      {"larger than the ceiling: refused before any memory is taken", Announcing(sound, 9000, 9000), false},
      // Sound, but each scan is another pass over the whole picture.
      {"a progression of 99 scans", FileBytes("tests/fuzz/corpus/screen_jpeg/progression-99-scans.jpg"), false},
  };
  for (const Case& c : cases) {
    Pixels refused;
    EXPECT_THROW(decoder.Decode(c.frame, refused), EInvalidGraphic) << c.what;
    EXPECT_EQ(refused.SizeCalls, c.sizeAsked ? 1 : 0) << c.what;
    Pixels next;
    decoder.Decode(sound, next);
    EXPECT_EQ(next.Data, first.Data) << "after: " << c.what;
  }
}

TEST(ScreenJpeg, ATargetThatCannotTakeTheSizeRaisesItsOwnErrorAndTheDecoderRecovers) {
  TScreenJpeg decoder;
  Pixels full;
  full.Refuse = true;
  EXPECT_THROW(decoder.Decode(FlatFrame(1, 2, 3), full), NoMemory);
  Pixels next;
  decoder.Decode(FlatFrame(200, 100, 50), next);
  ExpectFlat(next, 50, 100, 200);
}

}  // namespace
