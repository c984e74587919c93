// Where the remote desktop window goes for a pupil's screen size: full
// screen, borderless, when the size equals the teacher's screen; otherwise
// a window whose client area takes the pupil's size where the screen allows
// it, moved to the corner when it would stick out. Portable, pure.
#pragma once

struct ViewerPlacement {
  bool FullScreen = false;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // outer bounds
  bool operator==(const ViewerPlacement&) const = default;
};

// extraWidth and extraHeight: what the window's frame adds to the client
// area (outer minus client size) in window mode; left and top: where the
// window is now.
ViewerPlacement PlaceViewer(int width, int height, int screenWidth, int screenHeight, int left, int top, int extraWidth,
                            int extraHeight);

inline bool IsFullScreenSize(int width, int height, int screenWidth, int screenHeight) {
  return width == screenWidth && height == screenHeight;
}
