#include "gui/picture_fit.h"

#include <cstdint>

namespace gui {

namespace {

// a * b / c to the nearest integer, without overflow for screen sizes.
int Scaled(int a, int b, int c) {
  return static_cast<int>((static_cast<std::int64_t>(a) * b * 2 + c) / (static_cast<std::int64_t>(c) * 2));
}

}  // namespace

PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return {};
  int width = pictureWidth, height = pictureHeight;
  if (width > areaWidth || height > areaHeight) {
    // The side that overflows more decides the scale.
    if (static_cast<std::int64_t>(pictureWidth) * areaHeight > static_cast<std::int64_t>(pictureHeight) * areaWidth) {
      width = areaWidth;
      height = Scaled(pictureHeight, areaWidth, pictureWidth);
    } else {
      height = areaHeight;
      width = Scaled(pictureWidth, areaHeight, pictureHeight);
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
  return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

}  // namespace gui
