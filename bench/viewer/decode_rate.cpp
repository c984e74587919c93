// The yardstick of the viewer benchmark: how many of the given JPEG files
// libjpeg-turbo itself decodes per second on this machine, in the layout
// the viewer decodes to (32-bit blue-green-red), round and round for the
// given number of seconds, with nothing else in the loop.
// With --scale 1/N first, at libjpeg's reduced scale 1/N (N = 2, 4 or 8):
// the yardstick of a thumbnail, whose work cannot fall below this.
// Usage: bench_decode_rate [--scale 1/N] SECONDS FILE...   Prints "decoding" as the loop
// starts and "frames=N seconds=S fps=F" when it ends, then waits for a line
// (or the end) on standard input before it exits: in between, the caller
// reads the process's CPU time, so it counts the loop and not the start and
// end of a Wine process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without including them

namespace {

std::vector<unsigned char> ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  unsigned denominator = 1;
  if (argc > 2 && std::string(argv[1]) == "--scale") {
    denominator = static_cast<unsigned>(std::atoi(std::string(argv[2]).substr(2).c_str()));
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)) {
    std::fprintf(stderr, "usage: bench_decode_rate [--scale 1/N] SECONDS FILE...\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  std::vector<std::vector<unsigned char>> frames;
  for (int i = 2; i < argc; ++i) {
    frames.push_back(ReadFile(argv[i]));
    if (frames.back().empty()) {
      std::fprintf(stderr, "bench_decode_rate: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  // The benchmark's frames are sound: the standard error handler may end
  // the program, which only a broken run would see.
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  std::vector<unsigned char> pixels;
  std::vector<JSAMPROW> rows;
  std::printf("decoding\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  long decoded = 0;
  auto now = start;
  while (now < end) {
    const auto& frame = frames[static_cast<size_t>(decoded) % frames.size()];
    jpeg_mem_src(&info, frame.data(), static_cast<unsigned long>(frame.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = 1;
    info.scale_denom = denominator;
    // As the console decodes its thumbnails.
    if (denominator > 1) {
      info.dct_method = JDCT_IFAST;
      info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&info);
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    pixels.resize(stride * info.output_height);
    rows.resize(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y) rows[y] = pixels.data() + y * stride;
    while (info.output_scanline < info.output_height)
      jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    ++decoded;
    now = std::chrono::steady_clock::now();
  }
  jpeg_destroy_decompress(&info);
  const double elapsed = std::chrono::duration<double>(now - start).count();
  std::printf("frames=%ld seconds=%.3f fps=%.1f\n", decoded, elapsed, decoded / elapsed);
  std::fflush(stdout);
  char line[16];
  std::fgets(line, sizeof line, stdin);  // the caller has read the CPU time
  return 0;
}
