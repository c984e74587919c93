/*
 * Converts between design pixels at 96 DPI and pixels at a window's DPI, and gives system metrics,
 * frame sizes and menu fonts at a chosen DPI. Each newer user32 entry point is looked up once into
 * a function-local static. When it is absent, the older call is used instead, scaled from the
 * system DPI. Every DPI the window manager reports passes through Sane before use, and the system
 * DPI is computed once per process.
 */
#include "gui/dpi.h"

#include <cmath>
#include <map>

#include "shared/tqsyslib.h"

namespace gui {

namespace {

// Callers keep the result in a static, so each name is looked up only once; a null result is taken
// to mean the function is absent.
template <typename Function>
Function User32Function(const char* name) {
  return SystemFunction<Function>(L"user32.dll", name);
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForSystemFunction = UINT(WINAPI*)();
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// A DPI the window manager reports is trusted only within reason: a broken
// setting must not make every control zero or enormous.
UINT Sane(UINT dpi) { return dpi >= 48 && dpi <= 960 ? dpi : kDesignDpi; }

}  // namespace

// Computed on the first call and fixed for the process after that; with no screen DC the logical
// DPI is 0, which Sane turns into kDesignDpi.
UINT SystemDpi() {
  static const UINT dpi = [] {
    if (const auto forSystem = User32Function<GetDpiForSystemFunction>("GetDpiForSystem")) return Sane(forSystem());
    HDC screen = GetDC(nullptr);
    const int logical = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return Sane(static_cast<UINT>(logical));
  }();
  return dpi;
}

// A null window, or a zero from GetDpiForWindow, falls back to the system DPI.
UINT WindowDpi(HWND window) {
  static const auto forWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (forWindow && window) {
    const UINT dpi = forWindow(window);
    if (dpi) return Sane(dpi);
  }
  return SystemDpi();
}

// MulDiv rounds to the nearest pixel: 10 design pixels at 144 DPI give 15, and 7 at 120 DPI give
// 8.75, rounded to 9.
int ScaleToDpi(int designPixels, UINT dpi) { return MulDiv(designPixels, static_cast<int>(dpi), kDesignDpi); }

// Takes a fractional design edge, such as one from DesignFromDpi, so the value is rounded only
// once: 10.5 at 144 DPI is 15.75, which rounds to 16.
int ScaleEdgeToDpi(double designPixels, UINT dpi) {
  return static_cast<int>(std::lround(designPixels * dpi / kDesignDpi));
}

// The inverse of ScaleEdgeToDpi without rounding: 15 pixels at 144 DPI give 10.0.
double DesignFromDpi(int pixels, UINT dpi) { return static_cast<double>(pixels) * kDesignDpi / dpi; }

int SystemMetricForDpi(int index, UINT dpi) {
  static const auto forDpi = User32Function<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi");
  if (forDpi) return forDpi(index, dpi);
  // Before Windows 10 every window has the system DPI, which the plain
  // metrics are for.
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto forDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  if (forDpi && forDpi(&rect, style, FALSE, exStyle, dpi)) return;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

// Fonts are cached per DPI for the life of the process and never deleted. Without the per-DPI
// call, only the menu font's height is rescaled from the system DPI.
HFONT MenuFontForDpi(UINT dpi) {
  static std::map<UINT, HFONT> fonts;
  if (const auto found = fonts.find(dpi); found != fonts.end()) return found->second;
  static const auto forDpi = User32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    metrics.lfMenuFont.lfHeight = MulDiv(metrics.lfMenuFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  }
  return fonts.emplace(dpi, CreateFontIndirectW(&metrics.lfMenuFont)).first->second;
}

// Tried from the largest scale down: 144 DPI gives 150; 130 DPI gives 125 (13000 ≥ 125 × 96 =
// 12000); 110 DPI gives 100.
int ArtworkPercent(UINT dpi) {
  for (int percent : {200, 150, 125})
    if (dpi * 100 >= static_cast<UINT>(percent) * kDesignDpi) return percent;
  return 100;
}

// A 16-pixel picture at 144 DPI uses the 150 % artwork, which is 24 pixels.
int ArtworkPixels(int designPixels, UINT dpi) { return designPixels * ArtworkPercent(dpi) / 100; }

}  // namespace gui
