// The main window's start-up decisions that do not need Windows: where a
// restored window may lie, and the turn of the wait animation.
#pragma once

// A window whose outer top-left corner lies within 16 pixels of the screen's
// right or bottom edge, or beyond, is pulled back to 0 on that axis.
void ApplyOffScreenRule(int& left, int& top, int screenWidth, int screenHeight);

// A window's stored size is in the pixels of the display scale it was
// stored at (96 DPI when no scale was stored with it). Restored at another
// scale it may be too small for the window's design there; then it grows to
// that design size (designWidth x designHeight, already at the new scale).
// At the same scale it comes back as it was.
void ApplyScaleRule(int& width, int& height, int designWidth, int designHeight, int storedDpi, int dpi);

// The wait animation's next phase: it runs 2 - frames ... frames - 1, and
// the frame shown is its absolute value, so the frames play back and forth.
int NextWaitPhase(int phase, int frames);

// A stored window state is 0 normal, 1 minimised or 2 maximised; anything
// else (only possible by hand-editing) is taken as normal.
int SanitizedWindowState(int stored);

// a + b, held at the ends of int's range: a stored corner and size may be
// any 32-bit values (by hand-editing), and their sum must still be an edge.
int SaturatedSum(int a, int b);
