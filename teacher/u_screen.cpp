/*
 * Shared storage that each remote desktop frame passes through, reused across frames.
 */
#include "teacher/u_screen.h"

std::vector<unsigned char> ScreenStream;
TScreenJpeg ScreenJpeg;
gui::Bitmap ScreenBitmap;
