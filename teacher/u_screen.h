// What every remote desktop frame passes through, made once when the
// program starts and reused for every frame: the frame's bytes, the JPEG
// decoder and the decoded picture at full size.
#pragma once
#include <vector>

#include "gui/bitmap.h"
#include "teacher/u_screenjpeg.h"

extern std::vector<unsigned char> ScreenStream;
extern TScreenJpeg ScreenJpeg;
extern gui::Bitmap ScreenBitmap;
