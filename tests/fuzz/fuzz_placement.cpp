// Where windows and pictures go for values the console did not choose: the
// main window's state and corner as stored in the registry (any 32-bit
// value, by hand-editing), the viewer for the screen size a pupil announces
// (any positive int), and a decoded frame of any size the decoder accepts
// in the viewer's client area. The screen, the window frame and the client
// area are the system's, within what real systems report.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "gui/picture_fit.h"
#include "teacher/u_placement.h"
#include "teacher/u_protocol.h"
#include "teacher/u_viewerplacement.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Screen {
  int Width, Height;
};

Screen AnyScreen(FuzzedDataProvider& input) {
  return {input.ConsumeIntegralInRange(1, 32767), input.ConsumeIntegralInRange(1, 32767)};
}

void CheckStoredWindow(FuzzedDataProvider& input) {
  const int stored = input.ConsumeIntegral<int>();
  const int state = SanitizedWindowState(stored);
  FUZZ_CHECK(state == (stored >= 0 && stored <= 2 ? stored : 0));

  const int storedLeft = input.ConsumeIntegral<int>(), storedTop = input.ConsumeIntegral<int>();
  const Screen screen = AnyScreen(input);
  int left = storedLeft, top = storedTop;
  ApplyOffScreenRule(left, top, screen.Width, screen.Height);
  // Either where it was stored, if that leaves a corner to grab, or at 0.
  FUZZ_CHECK(left == (storedLeft > screen.Width - 16 ? 0 : storedLeft));
  FUZZ_CHECK(top == (storedTop > screen.Height - 16 ? 0 : storedTop));

  // The stored size beside the stored corner: the far edge, without overflow.
  const int storedWidth = input.ConsumeIntegral<int>();
  const long long edge = static_cast<long long>(storedLeft) + storedWidth;
  FUZZ_CHECK(SaturatedSum(storedLeft, storedWidth) == (edge > INT_MAX ? INT_MAX : edge < INT_MIN ? INT_MIN : edge));
}

void CheckViewer(FuzzedDataProvider& input) {
  const int width = input.ConsumeIntegralInRange(1, INT_MAX), height = input.ConsumeIntegralInRange(1, INT_MAX);
  const Screen screen = AnyScreen(input);
  const int left = input.ConsumeIntegralInRange(-32768, 32767), top = input.ConsumeIntegralInRange(-32768, 32767);
  const int extraWidth = input.ConsumeIntegralInRange(0, 256), extraHeight = input.ConsumeIntegralInRange(0, 256);
  const ViewerPlacement place =
      PlaceViewer(width, height, screen.Width, screen.Height, left, top, extraWidth, extraHeight);
  FUZZ_CHECK(place.FullScreen == IsFullScreenSize(width, height, screen.Width, screen.Height));
  if (place.FullScreen) {
    FUZZ_CHECK(place == (ViewerPlacement{true, 0, 0, screen.Width, screen.Height}));
    return;
  }
  // A window never larger than the screen, and on it unless it stays where
  // the teacher put it.
  FUZZ_CHECK(place.Width > 0 && place.Width <= screen.Width && place.Height > 0 && place.Height <= screen.Height);
  FUZZ_CHECK(place.Width == (width > screen.Width - extraWidth ? screen.Width : width + extraWidth));
  FUZZ_CHECK(place.Height == (height > screen.Height - extraHeight ? screen.Height : height + extraHeight));
  const bool fits = left + place.Width <= screen.Width && top + place.Height <= screen.Height;
  FUZZ_CHECK(fits ? place.Left == left && place.Top == top : place.Left == 0 && place.Top == 0);
}

// Scaled down to the area if need be, never enlarged, and inside it.
void CheckPictureFit(FuzzedDataProvider& input) {
  const int width = input.ConsumeIntegralInRange(1, static_cast<int>(kMaxFramePixels));
  const int height = input.ConsumeIntegralInRange(1, static_cast<int>(kMaxFramePixels / width));
  const int areaWidth = input.ConsumeIntegralInRange(0, 32767), areaHeight = input.ConsumeIntegralInRange(0, 32767);
  const gui::PictureRect rect = gui::FitPicture(width, height, areaWidth, areaHeight);
  if (areaWidth == 0 || areaHeight == 0) {
    FUZZ_CHECK(rect == gui::PictureRect{});
    return;
  }
  FUZZ_CHECK(rect.Width >= 1 && rect.Width <= width && rect.Height >= 1 && rect.Height <= height);
  FUZZ_CHECK(rect.Left >= 0 && rect.Left + rect.Width <= areaWidth);
  FUZZ_CHECK(rect.Top >= 0 && rect.Top + rect.Height <= areaHeight);
  if (width <= areaWidth && height <= areaHeight) FUZZ_CHECK(rect.Width == width && rect.Height == height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckStoredWindow(input);
  CheckViewer(input);
  CheckPictureFit(input);
  return 0;
}
