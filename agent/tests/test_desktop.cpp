#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "agent/u_desktop.h"
#include "jpeg_check.h"

namespace agent {
namespace {

// Share of bytes that differ between two pictures of one size.
double Difference(const DecodedPicture& a, const DecodedPicture& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.Rgb.size(); i += 3)
    differing += std::abs(a.Rgb[i] - b.Rgb[i]) + std::abs(a.Rgb[i + 1] - b.Rgb[i + 1]) > 60;
  return static_cast<double>(differing) / static_cast<double>(a.Rgb.size() / 3);
}

DecodedPicture Picture(int width, int height, const std::string& label, unsigned frame) {
  RgbImage image;
  RenderDesktopFrame(RenderDesktopBase(width, height, label), frame, image);
  DecodedPicture picture;
  EXPECT_TRUE(DecodeJpeg(EncodeJpeg(image, 80), picture)) << label << " " << frame;
  return picture;
}

TEST(Desktop, EncodesToJpegOfTheScreenSize) {
  const std::pair<int, int> sizes[] = {{1920, 1080}, {1024, 768}, {641, 479}, {16, 9}, {1, 1}};
  for (const auto& [width, height] : sizes) {
    const DecodedPicture picture = Picture(width, height, "PC07", 3);
    EXPECT_EQ(picture.Width, width);
    EXPECT_EQ(picture.Height, height);
  }
}

TEST(Desktop, PicturesDifferPerPupilAndPerFrame) {
  const DecodedPicture pc1 = Picture(640, 480, "PC01", 0);
  const DecodedPicture pc1Next = Picture(640, 480, "PC01", 1);
  const DecodedPicture pc2 = Picture(640, 480, "PC02", 0);
  // Another pupil: other colours and name, so much of the screen.
  EXPECT_GT(Difference(pc1, pc2), 0.25);
  // The next frame: the moving window and the counter, a small part.
  EXPECT_GT(Difference(pc1, pc1Next), 0.001);
  EXPECT_LT(Difference(pc1, pc1Next), 0.2);
  // And the same frame again is the same picture.
  EXPECT_EQ(Difference(pc1, Picture(640, 480, "PC01", 0)), 0.0);
}

TEST(Desktop, BlockTextDrawsTheGlyphs) {
  RgbImage image{12, 7, std::vector<std::uint8_t>(12 * 7 * 3, 0)};
  DrawBlockText(image, 0, 0, 1, "1i", 255, 255, 255);
  const auto lit = [&](int x, int y) { return image.Pixels[(y * 12 + x) * 3] == 255; };
  // "1": the middle column is lit from top to bottom, the foot spans three.
  for (int y = 0; y < 7; ++y) EXPECT_TRUE(lit(2, y)) << y;
  EXPECT_TRUE(lit(1, 6) && lit(3, 6));
  EXPECT_FALSE(lit(0, 0) || lit(4, 0) || lit(5, 3));
  // Lower case is drawn as upper case: "I" has a top bar.
  EXPECT_TRUE(lit(7, 0) && lit(8, 0) && lit(9, 0));
}

// The largest difference of any channel from `colour` over the middle of
// the picture: all but a margin of `margin` (a share of each side).
int MiddleDeviation(const DecodedPicture& picture, Rgb colour, double margin) {
  const int left = static_cast<int>(picture.Width * margin), top = static_cast<int>(picture.Height * margin);
  int worst = 0;
  for (int y = top; y < picture.Height - top; ++y)
    for (int x = left; x < picture.Width - left; ++x) {
      const std::uint8_t* p = &picture.Rgb[(static_cast<std::size_t>(y) * picture.Width + x) * 3];
      worst = std::max({worst, std::abs(p[0] - colour.R), std::abs(p[1] - colour.G), std::abs(p[2] - colour.B)});
    }
  return worst;
}

TEST(ColourScreen, MiddleDecodesToTheFillAndOnlyTheCornersChange) {
  const Rgb colours[] = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0x66, 0xCC, 0x33},
                         {0xFF, 0xFF, 0x66}, {0x00, 0x33, 0x99}, {0x12, 0x34, 0x56}, {0xFE, 0xFD, 0xFC}};
  const std::pair<int, int> sizes[] = {{1280, 720}, {1024, 768}, {640, 480}, {600, 800}, {320, 200}};
  for (const auto& colour : colours)
    for (const auto& [width, height] : sizes) {
      const FrameKey key{width, height, "PC07", colour};
      const RgbImage base = RenderBase(key);
      DecodedPicture pictures[2];
      for (unsigned frame = 0; frame < 2; ++frame) {
        RgbImage image;
        RenderFrame(key, base, frame * 9 + 1, image);  // "#1", then the wider "#10"
        ASSERT_TRUE(DecodeJpeg(EncodeJpeg(image, 80), pictures[frame]));
        EXPECT_LE(MiddleDeviation(pictures[frame], colour, 0.1), 3) << FormatColour(colour) << " " << width;
      }
      // The name and counter are there, so the frames of one stream differ,
      // but only a little.
      const double changed = Difference(pictures[0], pictures[1]);
      EXPECT_GT(changed, 0.0) << FormatColour(colour) << " " << width;
      EXPECT_LT(changed, 0.01) << FormatColour(colour) << " " << width;
    }
}

TEST(ColourScreen, ColourTextForms) {
  EXPECT_EQ(ParseColour("ff8000"), (Rgb{0xFF, 0x80, 0x00}));
  EXPECT_EQ(FormatColour(*ParseColour("0a0B0c")), "0A0B0C");
  for (const char* bad : {"", "FF800", "FF80000", "GG0000", "#FF800", "FF 800"}) EXPECT_FALSE(ParseColour(bad)) << bad;
}

TEST(DamageJpeg, KeepsTheFramingButNoStrictDecoderTakesIt) {
  for (const FrameKey& key : {FrameKey{640, 480, "PC07", std::nullopt}, FrameKey{320, 200, "PC08", Rgb{0, 0x80, 0}}}) {
    RgbImage image;
    RenderFrame(key, RenderBase(key), 3, image);
    const std::string sound = EncodeJpeg(image, 80);
    const std::string damaged = DamageJpeg(sound);
    ASSERT_EQ(damaged.size(), sound.size());
    EXPECT_EQ(damaged.substr(damaged.size() - 2), "\xFF\xD9");
    // Everything up to the start of the scan is the sound picture's: its
    // size is still readable there.
    const std::size_t scan = sound.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    EXPECT_EQ(damaged.substr(0, scan + 4), sound.substr(0, scan + 4));
    EXPECT_LT(std::mismatch(damaged.begin(), damaged.end(), sound.begin()).first - damaged.begin(),
              static_cast<std::ptrdiff_t>(scan + 40));
    DecodedPicture picture;
    EXPECT_TRUE(DecodeJpeg(sound, picture));
    EXPECT_FALSE(DecodeJpeg(damaged, picture)) << key.Label;
  }
  // Bytes that are no JPEG at all stay refused and keep their length.
  EXPECT_EQ(DamageJpeg("\xFF\xD8junk").size(), 6u);
  EXPECT_EQ(DamageJpeg(""), "");
}

TEST(FrameCache, EncodesOnceAndServesFromMemory) {
  std::atomic<int> readyCalls{0};
  FrameCache cache(64 << 20, 4, 80, [&] { ++readyCalls; });
  const FrameKey key{320, 200, "PC07"};
  const Frame first = cache.Wait(key, 0, std::chrono::seconds(20));
  ASSERT_TRUE(first);
  DecodedPicture picture;
  ASSERT_TRUE(DecodeJpeg(*first, picture));
  EXPECT_EQ(picture.Width, 320);
  EXPECT_EQ(picture.Height, 200);
  // The ready call may come just after the frame became visible to Wait.
  for (int i = 0; i < 2000 && readyCalls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(readyCalls.load(), 1);

  // The cycle repeats: index 4 is index 0, the very same bytes.
  EXPECT_EQ(cache.Get(key, 0), first);
  EXPECT_EQ(cache.Wait(key, 4, std::chrono::seconds(20)), first);
  // The next picture was queued by the first request and differs.
  const Frame second = cache.Wait(key, 1, std::chrono::seconds(20));
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
}

TEST(FrameCache, StaysWithinItsBudget) {
  // A budget of about one picture: every new pupil pushes the least
  // recently used one out.
  FrameCache cache(1, 2, 80, nullptr);
  Frame kept;
  for (int i = 0; i < 6; ++i) {
    const Frame frame = cache.Wait({160, 120, "PC" + std::to_string(i)}, 0, std::chrono::seconds(20));
    ASSERT_TRUE(frame);
    EXPECT_LE(cache.Bytes(), 2 * frame->size() + 4096) << i;
    if (i == 0) kept = frame;
  }
  // A picture still being sent outlives its eviction.
  DecodedPicture picture;
  EXPECT_TRUE(DecodeJpeg(*kept, picture));
}

}  // namespace
}  // namespace agent
