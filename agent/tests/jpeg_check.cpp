/*
 * Decodes JPEG bytes into an RGB buffer with libjpeg for tests, turning both libjpeg errors and
 * libjpeg warnings into a false result. Errors are routed through setjmp/longjmp so a fatal error
 * unwinds to Decode and releases the decompressor.
 */
#include "jpeg_check.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// Base must stay the first member so the jpeg_error_mgr pointer libjpeg hands back can be cast to
// Errors.
struct Errors {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  int Warnings = 0;
};

// Jumps back to the setjmp in Decode instead of letting libjpeg's default handler end the process.
void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->Jump, 1); }
// A truncated or corrupt picture only warns in libjpeg; we count that as a failure.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) ++reinterpret_cast<Errors*>(info->err)->Warnings;
}

bool Decode(const std::string& bytes, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  jpeg_decompress_struct info;
  Errors errors;
  info.err = jpeg_std_error(&errors.Base);
  errors.Base.error_exit = OnError;
  errors.Base.emit_message = OnMessage;
  // setjmp is armed before jpeg_create_decompress so any error from then on lands here and
  // destroys the decompressor.
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  // Rows are packed three bytes per pixel with no padding, e.g. a 640x480 picture needs 921600
  // bytes, and row N starts at N*width*3.
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.output_scanline) * width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return errors.Warnings == 0;
}

}  // namespace

bool DecodeJpeg(const std::string& bytes, DecodedPicture& picture) {
  // Empty input is refused before libjpeg sees it.
  if (bytes.empty()) return false;
  return Decode(bytes, picture.Width, picture.Height, picture.Rgb);
}
