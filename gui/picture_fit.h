// Where an image control draws its picture: centred in its area, scaled
// down with its aspect ratio kept when it is larger, never enlarged.
// Portable, pure.
#pragma once

namespace gui {

struct PictureRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const PictureRect&) const = default;
};

PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

}  // namespace gui
