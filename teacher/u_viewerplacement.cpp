#include "teacher/u_viewerplacement.h"

namespace {

// The outer length along one side: the client takes the pupil's length
// unless the frame would then push the window past the screen. The length
// is the pupil's word, up to the largest int: it is never added to before
// it is known to fit.
int OuterLength(int length, int extra, int screenLength) {
  return length > screenLength - extra ? screenLength : length + extra;
}

}  // namespace

ViewerPlacement PlaceViewer(int width, int height, int screenWidth, int screenHeight, int left, int top, int extraWidth,
                            int extraHeight) {
  if (IsFullScreenSize(width, height, screenWidth, screenHeight)) return {true, 0, 0, width, height};
  ViewerPlacement placement{false, left, top, OuterLength(width, extraWidth, screenWidth),
                            OuterLength(height, extraHeight, screenHeight)};
  if (left + placement.Width > screenWidth || top + placement.Height > screenHeight) {
    placement.Left = 0;
    placement.Top = 0;
  }
  return placement;
}
