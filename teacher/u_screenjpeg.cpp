#include "teacher/u_screenjpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "gui/picture_fit.h"
#include "teacher/u_protocol.h"

namespace {

// libjpeg reports errors by calling error_exit, which must not return; the
// standard one ends the process. Ours jumps back into Decode instead.
struct ErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->Jump, 1); }

// Level -1 is damaged data that libjpeg would paper over; a frame like that
// is refused like any other bad frame, so the last good picture stays.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) JumpBack(info);
}

// Each scan of a progressive frame is one more pass over the whole picture,
// and a scan takes a few dozen bytes: 2 MB of scans over an 8192 x 8192
// picture keep the main thread decoding for half a minute. Encoders write
// about ten; a frame with more than this many is refused.
constexpr int kMaxScans = 64;

void OnProgress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) JumpBack(info);
}

}  // namespace

int CoveringScaleDenominator(int width, int height, int areaWidth, int areaHeight) {
  const gui::PictureRect fitted = gui::FitPicture(width, height, areaWidth, areaHeight);
  for (int denominator : {8, 4, 2}) {
    // libjpeg rounds a reduced size up.
    const int scaledWidth = (width + denominator - 1) / denominator;
    const int scaledHeight = (height + denominator - 1) / denominator;
    if (scaledWidth >= fitted.Width && scaledHeight >= fitted.Height) return denominator;
  }
  return 1;
}

struct TScreenJpeg::State {
  jpeg_decompress_struct Info;
  ErrorManager Errors;
  jpeg_progress_mgr Progress;
  std::vector<JSAMPROW> Rows;  // where each output row goes in the target
  bool OversizedPicture = false;
};

TScreenJpeg::TScreenJpeg() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Info.err = jpeg_std_error(&s.Errors.Base);
  s.Errors.Base.error_exit = JumpBack;
  s.Errors.Base.emit_message = OnMessage;
  jpeg_create_decompress(&s.Info);
  s.Progress = {};
  s.Progress.progress_monitor = OnProgress;
  s.Info.progress = &s.Progress;
}

TScreenJpeg::~TScreenJpeg() { jpeg_destroy_decompress(&state_->Info); }

namespace {

// Everything between setjmp and the last libjpeg call lives here, in a frame
// that holds no object with a destructor: longjmp skips destructors.
// Returns false when libjpeg found an error. C++ exceptions (a target that
// cannot take the size) pass through; the caller then resets the decoder.
// An area of 0 x 0 decodes at full size.
bool DecodeInto(TScreenJpeg::State& s, const unsigned char* data, size_t size, gui::PixelTarget& target,
                int areaWidth, int areaHeight) {
  if (setjmp(s.Errors.Jump)) {
    jpeg_abort_decompress(&s.Info);
    return false;
  }
  jpeg_mem_src(&s.Info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&s.Info, TRUE);
  if (!IsAcceptableFrameSize(s.Info.image_width, s.Info.image_height)) {
    s.OversizedPicture = true;
    jpeg_abort_decompress(&s.Info);
    return false;
  }
  // Straight into the target's own layout: no conversion pass afterwards.
  s.Info.out_color_space = JCS_EXT_BGRX;
  s.Info.scale_num = 1;
  s.Info.scale_denom = areaWidth > 0 && areaHeight > 0
                           ? static_cast<unsigned>(CoveringScaleDenominator(static_cast<int>(s.Info.image_width),
                                                                             static_cast<int>(s.Info.image_height),
                                                                             areaWidth, areaHeight))
                           : 1;
  // A reduced picture is averaged down further into its thumbnail, which
  // hides what the faster methods give up; the full-size picture keeps the
  // careful ones.
  const bool reduced = s.Info.scale_denom > 1;
  s.Info.dct_method = reduced ? JDCT_IFAST : JDCT_ISLOW;
  s.Info.do_fancy_upsampling = reduced ? FALSE : TRUE;
  jpeg_start_decompress(&s.Info);
  target.SetSize(static_cast<int>(s.Info.output_width), static_cast<int>(s.Info.output_height));
  s.Rows.resize(s.Info.output_height);
  for (JDIMENSION y = 0; y < s.Info.output_height; ++y) s.Rows[y] = target.Row(static_cast<int>(y));
  while (s.Info.output_scanline < s.Info.output_height)
    jpeg_read_scanlines(&s.Info, s.Rows.data() + s.Info.output_scanline, s.Info.output_height - s.Info.output_scanline);
  jpeg_finish_decompress(&s.Info);
  return true;
}

}  // namespace

void TScreenJpeg::Decode(const std::vector<unsigned char>& bytes, gui::PixelTarget& target) {
  DecodeToCover(bytes, target, 0, 0);
}

void TScreenJpeg::DecodeToCover(const std::vector<unsigned char>& bytes, gui::PixelTarget& target, int areaWidth,
                                int areaHeight) {
  State& s = *state_;
  s.OversizedPicture = false;
  bool decoded = false;
  try {
    decoded = !bytes.empty() && DecodeInto(s, bytes.data(), bytes.size(), target, areaWidth, areaHeight);
  } catch (...) {
    jpeg_abort_decompress(&s.Info);
    throw;
  }
  if (s.OversizedPicture) throw EInvalidGraphic("the picture is larger than any screen");
  if (!decoded) throw EInvalidGraphic("the frame is not a sound JPEG picture");
}
