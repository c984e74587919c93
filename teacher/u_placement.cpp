/*
 * Pure arithmetic for restoring the main window: pulling an off-screen corner back, growing a
 * rescaled size, stepping the wait animation, and bounding stored values.
 */
#include "teacher/u_placement.h"

#include <algorithm>
#include <climits>

void ApplyOffScreenRule(int& left, int& top, int screenWidth, int screenHeight) {
  if (top > screenHeight - 16) top = 0;
  if (left > screenWidth - 16) left = 0;
}

void ApplyScaleRule(int& width, int& height, int designWidth, int designHeight, int storedDpi, int dpi) {
  if (storedDpi == dpi) return;
  width = std::max(width, designWidth);
  height = std::max(height, designHeight);
}

// With 4 frames the phases run -2, -1, 0, 1, 2, 3 and back to -2, so the frames shown are 2, 1, 0,
// 1, 2, 3.
int NextWaitPhase(int phase, int frames) { return phase < frames - 1 ? phase + 1 : 2 - frames; }

int SanitizedWindowState(int stored) { return stored >= 0 && stored <= 2 ? stored : 0; }

int SaturatedSum(int a, int b) {
  // Summed in 64 bits, so the addition cannot overflow before the clamp.
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}
