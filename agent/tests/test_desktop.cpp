#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <cstdlib>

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
