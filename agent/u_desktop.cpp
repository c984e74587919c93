/*
 * Draws the simulated pupil screens, encodes them as JPEG and keeps the encoded pictures in a
 * cache fed by a background thread. A picture is either a desktop scene coloured by a hash of the
 * pupil's label or a plain fill with the label in a corner. In both kinds a base image is drawn
 * once, and each frame copies it and draws its number on top. EncodeJpeg runs libjpeg into memory
 * with errors caught by longjmp, and DamageJpeg makes a picture no decoder accepts. FrameCache
 * queues (key, index) requests under one mutex; its worker thread renders and encodes them, stores
 * them per key and evicts the least recently used keys past a byte budget.
 */
#include "agent/u_desktop.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "agent/u_agentwire.h"

namespace agent {

namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
  char Char;
  std::uint8_t Rows[7];
};
constexpr Glyph kGlyphs[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
};

// Lower-case letters share the upper-case glyphs; a linear search over the table finds everything
// else.
const Glyph& GlyphOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const auto& glyph : kGlyphs)
    if (glyph.Char == c) return glyph;
  // The table's last entry is '?', so any character without a glyph is drawn as a question mark.
  return kGlyphs[sizeof(kGlyphs) / sizeof(kGlyphs[0]) - 1];
}

// Fills a clipped rectangle: the first pixel of each row is written and then
// copied in doubling runs, which keeps large fills fast without SIMD code.
void FillRect(RgbImage& image, int x, int y, int w, int h, Rgb color) {
  // Clips the rectangle to the image first; a rectangle wholly outside it, or with no width or
  // height, draws nothing.
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + w, image.Width), bottom = std::min(y + h, image.Height);
  if (left >= right || top >= bottom) return;
  const std::size_t rowBytes = static_cast<std::size_t>(right - left) * 3;
  for (int row = top; row < bottom; ++row) {
    std::uint8_t* p = image.Pixels.data() + (static_cast<std::size_t>(row) * image.Width + left) * 3;
    p[0] = color.R;
    p[1] = color.G;
    p[2] = color.B;
    std::size_t done = 3;
    // Each copy duplicates bytes already filled, so n never exceeds done and source and
    // destination never overlap. For a 10-pixel row of 30 bytes the copies are 3, 6 and 12 bytes,
    // then the last 6.
    while (done < rowBytes) {
      const std::size_t n = std::min(done, rowBytes - done);
      std::memcpy(p + done, p, n);
      done += n;
    }
  }
}

// 32-bit FNV-1a over the label's bytes: the same label gives the same hash, so a pupil's colours
// and layout stay the same from run to run.
std::uint32_t Fnv1a(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Scales the hash byte at shift from 0..255 into low..255: with low 20, byte 0 gives 20, byte 128
// gives 137 and byte 255 gives 255.
std::uint8_t Channel(std::uint32_t hash, int shift, int low) {
  return static_cast<std::uint8_t>(low + static_cast<int>((hash >> shift) & 0xFF) * (255 - low) / 255);
}

// A window: dark frame, coloured title bar, light client area. Returns the
// client area's top-left corner.
std::pair<int, int> DrawWindow(RgbImage& image, int x, int y, int w, int h, Rgb title) {
  // The title bar is a fortieth of the screen height but at least 6 pixels: 19 for 768 lines.
  const int bar = std::max(6, image.Height / 40);
  // The dark frame is drawn one pixel larger on each side; the bar and the client area then cover
  // its inside.
  FillRect(image, x - 1, y - 1, w + 2, h + 2, {30, 30, 36});
  FillRect(image, x, y, w, bar, title);
  FillRect(image, x, y + bar, w, h - bar, {238, 238, 232});
  return {x, y + bar};
}

// A twenty-fourth of the height, at least 8 pixels: 32 for 768 lines.
int TaskbarHeight(int height) { return std::max(8, height / 24); }

// Appended rather than "#" + text: GCC 12 for MinGW sees an overlap in the
// inlined operator+ that is not there (-Werror=restrict).
std::string CounterText(unsigned frame) {
  std::string text(1, '#');
  text += std::to_string(frame);
  return text;
}

}  // namespace

// Each character advances 6 * scale pixels, five lit columns and a gap, and each lit bit becomes a
// scale-by-scale square. FillRect clips, so text may run off the image.
void DrawBlockText(RgbImage& image, int x, int y, int scale, const std::string& text, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph& glyph = GlyphOf(text[i]);
    const int left = x + static_cast<int>(i) * 6 * scale;
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 5; ++column)
        if (glyph.Rows[row] & (0x10 >> column)) FillRect(image, left + column * scale, y + row * scale, scale, scale, {r, g, b});
  }
}

RgbImage RenderDesktopBase(int width, int height, const std::string& label) {
  RgbImage image;
  image.Width = width;
  image.Height = height;
  // Three bytes per pixel, rows top to bottom without padding, the layout Compress hands to
  // libjpeg row by row.
  image.Pixels.resize(static_cast<std::size_t>(width) * height * 3);
  const std::uint32_t hash = Fnv1a(label);

  // Background: a vertical gradient in the pupil's own colours.
  const Rgb top{Channel(hash, 0, 20), Channel(hash, 8, 40), Channel(hash, 16, 80)};
  // The bottom colour darkens the top by a different factor per channel, keeping relatively more
  // blue.
  const Rgb bottom{static_cast<std::uint8_t>(top.R / 4), static_cast<std::uint8_t>(top.G / 3),
                   static_cast<std::uint8_t>(top.B / 2)};
  for (int row = 0; row < height; ++row) {
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
      // Interpolates from top on row 0 to bottom on the last row; max(1, height - 1) keeps a
      // one-row image from dividing by zero.
      return static_cast<std::uint8_t>(a + (static_cast<int>(b) - a) * row / std::max(1, height - 1));
    };
    FillRect(image, 0, row, width, 1, {mix(top.R, bottom.R), mix(top.G, bottom.G), mix(top.B, bottom.B)});
  }

  const int taskbar = TaskbarHeight(height);
  FillRect(image, 0, height - taskbar, width, taskbar, {36, 38, 46});
  // A green start button, twice the taskbar height wide, inset by two pixels.
  FillRect(image, 2, height - taskbar + 2, taskbar * 2, taskbar - 4, {70, 140, 70});

  // The name window: the pupil's name as large as it fits.
  const Rgb title{Channel(hash, 24, 60), Channel(hash, 4, 60), Channel(hash, 12, 60)};
  // The name window's left edge shifts by up to a twelfth of the width depending on the hash, so
  // neighbouring pupils differ in layout.
  const int nameX = width / 12 + static_cast<int>(hash % static_cast<std::uint32_t>(std::max(1, width / 12)));
  const int nameW = width / 2, nameH = height / 3;
  const auto [clientX, clientY] = DrawWindow(image, nameX, height / 10, nameW, nameH, title);
  const std::string shown = label.empty() ? "?" : label;
  // The largest scale at which the text fits the window's width and is no taller than half its
  // height less the margin. For 768 lines the height gives (256 - 8) / 14 = 17.
  const int scale = std::max(1, std::min((nameW - 8) / BlockTextWidth(shown.size(), 1), (nameH - 8) / 14));
  DrawBlockText(image, clientX + 4, clientY + 4, scale, shown, 20, 20, 90);

  // A document window with lines of "text".
  const int docX = width / 2, docY = height / 2, docW = width * 2 / 5, docH = height / 3;
  const auto [docClientX, docClientY] = DrawWindow(image, docX, docY, docW, docH, {90, 90, 160});
  const int lineH = std::max(2, height / 90);
  // Lines are lineH tall and 2 * lineH apart; they are added while they stay above the window's
  // bottom edge less one line height.
  for (int line = 0; docClientY + 6 + line * lineH * 2 < docY + docH - lineH; ++line) {
    // Each line's length is 60 to 91 percent of the usable width, taken from five hash bits that
    // shift with the line number.
    const int lineW = (docW - 16) * (60 + static_cast<int>((hash >> (line % 24)) & 31)) / 100;
    FillRect(image, docClientX + 8, docClientY + 6 + line * lineH * 2, lineW, lineH, {150, 150, 150});
  }
  return image;
}

// Starts from a copy of base, so per-frame drawing never touches the shared base image.
void RenderDesktopFrame(const RgbImage& base, unsigned frame, RgbImage& out) {
  out = base;
  const int width = base.Width, height = base.Height;
  const std::string counter = CounterText(frame);

  // A small window that travels across the screen, with the counter in it.
  const int scale = std::max(1, height / 60);
  const int w = BlockTextWidth(counter.size(), scale) + 8 + 2 * scale, h = 7 * scale + 8 + std::max(6, height / 40);
  const int span = std::max(1, width - w);
  // The counter window steps max(4, width / 50) pixels per frame and wraps within the free span.
  // At width 1024 it moves 20 pixels a frame, so frame 3 puts it at x = 60.
  const int x = static_cast<int>((frame * static_cast<unsigned>(std::max(4, width / 50))) % static_cast<unsigned>(span));
  const auto [clientX, clientY] = DrawWindow(out, x, height * 2 / 3, w, h, {180, 70, 40});
  DrawBlockText(out, clientX + 4, clientY + 2, scale, counter, 160, 20, 20);

  // And the counter in the taskbar's corner, like a clock.
  const int taskbar = TaskbarHeight(height);
  // The taskbar counter's scale fits the 7 glyph rows into the taskbar height less 4 pixels; the
  // next line centres it vertically.
  const int small = std::max(1, (taskbar - 4) / 7);
  DrawBlockText(out, width - BlockTextWidth(counter.size(), small) - 4, height - taskbar + (taskbar - 7 * small) / 2,
                small, counter, 230, 230, 230);
}

namespace {

// Black or white, whichever stands out more against the fill.
Rgb Contrasting(Rgb fill) {
  // Luma with the Rec. 601 weights. For 66CC33 it is (299*102 + 587*204 + 114*51) / 1000 = 156, so
  // the ink is black.
  const int luma = (299 * fill.R + 587 * fill.G + 114 * fill.B) / 1000;
  return luma >= 128 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// Text and its margin take 9 scales, at most 5.7% of the height: even with
// the whole 16-pixel JPEG blocks it touches, and the two pixels by which a
// decoder's smooth colour upsampling reaches into the next, the middle 80%
// of a screen from 200 lines up stays plain fill.
int CornerTextScale(int height) { return std::max(1, height / 160); }

// A plain fill with the label in the top-left corner at a margin of 2 * scale. Unlike the desktop
// scene, an empty label here draws no text at all.
RgbImage RenderFilledBase(int width, int height, const std::string& label, Rgb fill) {
  RgbImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(static_cast<std::size_t>(width) * height * 3);
  FillRect(image, 0, 0, width, height, fill);
  const int scale = CornerTextScale(height);
  const Rgb ink = Contrasting(fill);
  DrawBlockText(image, 2 * scale, 2 * scale, scale, label, ink.R, ink.G, ink.B);
  return image;
}

void RenderFilledFrame(const RgbImage& base, unsigned frame, Rgb fill, RgbImage& out) {
  out = base;
  const int scale = CornerTextScale(base.Height);
  const std::string counter = CounterText(frame);
  const Rgb ink = Contrasting(fill);
  // The frame number sits at the bottom right. Its 7 rows start 9 scales above the bottom and end
  // 2 scales above it, the same margin as the label: at 768 lines, scale 4 starts it 36 pixels up.
  DrawBlockText(out, base.Width - BlockTextWidth(counter.size(), scale) - 2 * scale, base.Height - 9 * scale, scale,
                counter, ink.R, ink.G, ink.B);
}

}  // namespace

// The fill colour in the key chooses between the plain picture and the desktop scene; RenderFrame
// must get the base that RenderBase made for the same key.
RgbImage RenderBase(const FrameKey& key) {
  if (key.Fill) return RenderFilledBase(key.Width, key.Height, key.Label, *key.Fill);
  return RenderDesktopBase(key.Width, key.Height, key.Label);
}

void RenderFrame(const FrameKey& key, const RgbImage& base, unsigned frame, RgbImage& out) {
  if (key.Fill) RenderFilledFrame(base, frame, *key.Fill, out);
  else RenderDesktopFrame(base, frame, out);
}

std::optional<Rgb> ParseColour(const std::string& text) {
  // Exactly six characters are required before the hex check, so a result always has three bytes.
  if (text.size() != 6) return std::nullopt;
  const auto bytes = ParseHexBytes(text);
  if (!bytes) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>((*bytes)[i]); };
  return Rgb{byte(0), byte(1), byte(2)};
}

std::string FormatColour(Rgb colour) {
  // Six hex digits and the terminator fit the eight-byte buffer.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", colour.R, colour.G, colour.B);
  return text;
}

namespace {

struct ErrorManager {
  // Base comes first so that libjpeg's pointer to it can be cast back to the whole ErrorManager in
  // OnJpegError.
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back into Compress.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->Jump, 1); }
// Drops libjpeg's warning and trace output.
void OnJpegMessage(j_common_ptr) {}

// Separate from EncodeJpeg so that no C++ object with a destructor lives in
// the frame that longjmp leaves.
bool Compress(const RgbImage& image, int quality, unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.Base);
  errors.Base.error_exit = OnJpegError;
  errors.Base.output_message = OnJpegMessage;
  // setjmp returns nonzero only when OnJpegError jumps back; the compressor is then destroyed and
  // failure reported.
  if (setjmp(errors.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // jpeg_mem_dest lets libjpeg allocate and grow the output buffer, which the caller releases with
  // free.
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(image.Width);
  info.image_height = static_cast<JDIMENSION>(image.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.Width) * 3;
  while (info.next_scanline < info.image_height) {
    // libjpeg's row pointer type is non-const, though compression only reads the pixels.
    JSAMPROW row = const_cast<JSAMPROW>(image.Pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string EncodeJpeg(const RgbImage& image, int quality) {
  // Zero or negative sizes give an empty string without calling libjpeg; a failed encoding also
  // gives an empty string.
  if (image.Width <= 0 || image.Height <= 0) return {};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool done = Compress(image, quality, &buffer, &size);
  std::string bytes;
  if (done && buffer) bytes.assign(reinterpret_cast<const char*>(buffer), size);
  // Freed whether or not Compress succeeded; freeing a null pointer does nothing.
  std::free(buffer);
  return bytes;
}

namespace {

// Where the entropy-coded data of the first scan begins; none without a
// readable start-of-scan segment.
std::optional<std::size_t> ScanStart(const std::string& jpeg) {
  std::size_t at = 2;  // after the start-of-image marker
  // The walk stops at the first byte that is not 0xFF, or when fewer than four bytes remain.
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    // A segment is 0xFF, the marker code and a two-byte big-endian length that counts itself but
    // not the marker, hence the step of 2 + length. An APP0 segment FF E0 00 10 at offset 2 moves
    // at to 20.
    at += 2 + length;
    // 0xDA is start-of-scan. The position after its header is where coded data begins, or none if
    // the header runs past the end.
    if (marker == 0xDA) return at <= jpeg.size() ? std::optional(at) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string DamageJpeg(std::string jpeg) {
  // Without a scan to find, everything after the start marker goes, which
  // no decoder takes either.
  const std::size_t begin = std::min(ScanStart(jpeg).value_or(2), jpeg.size());
  // A trailing FF D9 end-of-image marker is kept so the file still ends properly; only the bytes
  // between begin and it are rewritten.
  const bool endMarker = jpeg.size() >= begin + 2 && jpeg.compare(jpeg.size() - 2, 2, "\xFF\xD9") == 0;
  const std::size_t end = jpeg.size() - (endMarker ? 2 : 0);
  // 0xFF 0x00 is a stuffed 0xFF byte: the scan reads as ones only, and a
  // code of sixteen ones is one no Huffman table may define.
  for (std::size_t i = begin; i < end; ++i) jpeg[i] = (i - begin) % 2 == 0 && i + 1 < end ? '\xFF' : '\0';
  return jpeg;
}

// A cycle of 0 is raised to 1 so that index % cycle_ is defined. The worker thread starts here and
// runs until the destructor.
FrameCache::FrameCache(std::size_t budgetBytes, unsigned cycle, int quality, std::function<void()> onReady)
    : budget_(budgetBytes), cycle_(std::max(1u, cycle)), quality_(quality), onReady_(std::move(onReady)) {
  worker_ = std::thread([this] { Work(); });
}

// stopping_ is set under the mutex so the worker's wait cannot miss it. Queued requests not yet
// rendered are dropped, and join waits for an encode already in progress.
FrameCache::~FrameCache() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::size_t FrameCache::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// The caller holds mutex_. Each lookup stamps the set with the next clock value, which Evict uses
// to find the least recently used set; a missing set or an unrendered index gives null.
Frame FrameCache::Lookup(const FrameKey& key, unsigned index) {
  const auto found = sets_.find(key);
  if (found == sets_.end()) return nullptr;
  found->second->LastUse = ++useClock_;
  return found->second->Frames[index];
}

// The caller holds mutex_. A request already rendered or already listed in queued_ is not added
// again, so many pupils asking for the same picture cause one encode.
void FrameCache::Queue(const FrameKey& key, unsigned index) {
  if (Lookup(key, index) || queued_.count({key, index})) return;
  queue_.emplace_back(key, index);
  queued_.insert({key, index});
  wake_.notify_one();
}

// Never waits for rendering: returns the picture or null, queues it when missing and always queues
// the next index too, wrapping at the cycle. With a cycle of 30, index 65 looks up 5 and
// prefetches 6, and index 29 prefetches 0.
Frame FrameCache::Get(const FrameKey& key, unsigned index) {
  index %= cycle_;
  std::lock_guard lock(mutex_);
  Frame frame = Lookup(key, index);
  if (!frame) Queue(key, index);
  Queue(key, (index + 1) % cycle_);
  return frame;
}

// Blocks until the picture exists, the timeout passes or the cache is stopping; the last two
// return null. Queue does nothing when the picture is already there.
Frame FrameCache::Wait(const FrameKey& key, unsigned index, std::chrono::milliseconds timeout) {
  index %= cycle_;
  std::unique_lock lock(mutex_);
  Queue(key, index);
  Frame frame;
  ready_.wait_for(lock, timeout, [&] { return (frame = Lookup(key, index)) != nullptr || stopping_; });
  return frame;
}

void FrameCache::Evict() {
  // Removes the least recently used sets while over budget but keeps at least one, so a single key
  // larger than the budget still stays cached.
  while (bytes_ > budget_ && sets_.size() > 1) {
    auto oldest = sets_.begin();
    // A linear scan for the smallest LastUse; the map's own order plays no part.
    for (auto it = sets_.begin(); it != sets_.end(); ++it)
      if (it->second->LastUse < oldest->second->LastUse) oldest = it;
    bytes_ -= oldest->second->Bytes;
    sets_.erase(oldest);  // frames a pupil is still sending stay alive through their shared_ptr
  }
}

// Takes requests one at a time in the order queued, holding mutex_ except while drawing, encoding
// and calling onReady_.
void FrameCache::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const auto [key, index] = queue_.front();
    queue_.pop_front();

    // operator[] inserts an empty slot for a new key, which then gets one frame entry per cycle
    // index and a fresh use stamp.
    auto& slot = sets_[key];
    if (!slot) {
      slot = std::make_shared<Set>();
      slot->Frames.resize(cycle_);
      slot->LastUse = ++useClock_;
    }
    const std::shared_ptr<Set> set = slot;  // stays valid if evicted meanwhile
    // A picture already present needs no work; its queued_ mark is dropped so it can be asked for
    // again.
    if (set->Frames[index]) {
      queued_.erase({key, index});
      continue;
    }

    // Render and encode without the lock: only this thread touches Base.
    lock.unlock();
    // The base is drawn lazily on the set's first missing frame, and again if it was released.
    if (set->Base.Pixels.empty()) set->Base = RenderBase(key);
    RgbImage picture;
    RenderFrame(key, set->Base, index, picture);
    auto frame = std::make_shared<const std::string>(EncodeJpeg(picture, quality_));
    lock.lock();

    queued_.erase({key, index});
    set->Frames[index] = frame;
    set->Bytes += frame->size();
    // While unlocked, the set may have been evicted or replaced by a new set for the same key.
    // Only a set still in the map counts towards bytes_, while set->Bytes always tracks its own
    // frames.
    const bool live = sets_.count(key) && sets_[key] == set;
    if (live) bytes_ += frame->size();
    // Once every index of the cycle is encoded the base is no longer needed, so its pixels are
    // released.
    if (std::all_of(set->Frames.begin(), set->Frames.end(), [](const Frame& f) { return f != nullptr; }))
      set->Base = RgbImage{};
    if (live) Evict();
    // Wakes every Wait caller; each rechecks its own key and index.
    ready_.notify_all();
    if (onReady_) {
      // onReady_ runs without the lock so that it can call Get or Wait without deadlocking.
      lock.unlock();
      onReady_();
      lock.lock();
    }
  }
}

}  // namespace agent
