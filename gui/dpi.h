// Display scale. Forms are designed in pixels at 96 DPI; everything on
// screen is those pixels scaled to the DPI of the window that shows them.
// The functions Windows 10 added for this are looked up at run time, so the
// programs still start on Windows 7, where the system DPI is every window's.
#pragma once
#include <windows.h>

namespace gui {

constexpr UINT kDesignDpi = 96;

UINT SystemDpi();
// The DPI of the screen the window is on (the system DPI before Windows 10).
UINT WindowDpi(HWND window);

// A design length in pixels at dpi, rounded to the nearest pixel.
int ScaleToDpi(int designPixels, UINT dpi);
// An edge, from the design edge: with both edges of a control scaled, a
// child whose design right edge is inside its parent stays inside it.
int ScaleEdgeToDpi(double designPixels, UINT dpi);
double DesignFromDpi(int pixels, UINT dpi);

// The size a system metric has at dpi.
int SystemMetricForDpi(int index, UINT dpi);
// The outer rectangle for a client rectangle at dpi (frame and caption
// scaled as the window manager draws them there).
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

// The menu font at dpi, as the window manager draws menus there. Kept.
HFONT MenuFontForDpi(UINT dpi);

// The scale (100, 125, 150 or 200) whose artwork a window at dpi shows: the
// largest not above its own, so no picture is drawn larger than its pixels.
int ArtworkPercent(UINT dpi);
// A picture of designPixels at 100 % in the artwork of that scale.
int ArtworkPixels(int designPixels, UINT dpi);

}  // namespace gui
