// The pictures a simulated pupil streams: a synthetic desktop (gradient,
// windows, the pupil's name and a frame counter in block letters) or a
// plain screen of one colour, encoded as JPEG with libjpeg, and a cache so
// that a stream costs one encode per distinct picture, not one per frame
// sent.
#pragma once
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace agent {

struct Rgb {
  std::uint8_t R = 0, G = 0, B = 0;
  auto operator<=>(const Rgb&) const = default;
};
// "RRGGBB", six hexadecimal digits of either case.
std::optional<Rgb> ParseColour(const std::string& text);
// "RRGGBB" in upper case.
std::string FormatColour(Rgb colour);

// W x H pixels, 3 bytes (R, G, B) each, rows top to bottom.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
};

// What stays the same in every frame of one pupil: background, taskbar,
// the static windows and the name.
RgbImage RenderDesktopBase(int width, int height, const std::string& label);
// One frame: the base with the moving window and the counter drawn over it.
void RenderDesktopFrame(const RgbImage& base, unsigned frame, RgbImage& out);

// Baseline JPEG, 4:2:0; empty on failure.
std::string EncodeJpeg(const RgbImage& image, int quality);

// The same bytes with the entropy-coded data overwritten by codes that no
// Huffman table holds: markers, tables, picture size, byte count and the
// end marker stay, so the frame looks sound until a decoder reads the scan,
// which a strict one then refuses.
std::string DamageJpeg(std::string jpeg);

// Draws text in 5 x 7 block letters, each block scale x scale pixels;
// unknown characters become "?" and lower case is drawn as upper case.
void DrawBlockText(RgbImage& image, int x, int y, int scale, const std::string& text, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b);
inline int BlockTextWidth(std::size_t length, int scale) { return static_cast<int>(length) * 6 * scale; }

struct FrameKey {
  int Width = 0;
  int Height = 0;
  std::string Label;
  // A plain screen of this colour, with the label and the counter small in
  // two corners, so that a picture scaled down to a tile still shows
  // nothing but the colour in its middle; none: the desktop.
  std::optional<Rgb> Fill;
  auto operator<=>(const FrameKey&) const = default;
};

// What stays the same in every picture of a key, and one picture over it.
RgbImage RenderBase(const FrameKey& key);
void RenderFrame(const FrameKey& key, const RgbImage& base, unsigned frame, RgbImage& out);

using Frame = std::shared_ptr<const std::string>;

// Encoded frames by (size, label, index within the cycle). A stream repeats
// its cycle of pictures, so after one cycle every frame comes from memory.
// One worker thread encodes; a pupil asking for a frame that is not there
// yet gets none and is called back (onReady) when something new is ready.
// The budget bounds the memory: the least recently used pupil's frames go
// first.
class FrameCache {
 public:
  FrameCache(std::size_t budgetBytes, unsigned cycle, int quality, std::function<void()> onReady);
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // The frame if it is encoded, else none (and it is queued). Either way the
  // following frame is queued too, so a steady stream finds it ready.
  Frame Get(const FrameKey& key, unsigned index);
  // Waits up to `timeout` for the frame.
  Frame Wait(const FrameKey& key, unsigned index, std::chrono::milliseconds timeout);

  unsigned Cycle() const { return cycle_; }
  std::size_t Bytes() const;

 private:
  struct Set {
    std::vector<Frame> Frames;
    RgbImage Base;  // kept only while frames are missing
    std::size_t Bytes = 0;
    std::uint64_t LastUse = 0;
  };
  Frame Lookup(const FrameKey& key, unsigned index);  // mutex held
  void Queue(const FrameKey& key, unsigned index);    // mutex held
  void Evict();                                       // mutex held
  void Work();

  const std::size_t budget_;
  const unsigned cycle_;
  const int quality_;
  const std::function<void()> onReady_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;   // the worker: work queued or stopping
  std::condition_variable ready_;  // Wait(): a frame was stored
  std::map<FrameKey, std::shared_ptr<Set>> sets_;
  std::deque<std::pair<FrameKey, unsigned>> queue_;
  std::set<std::pair<FrameKey, unsigned>> queued_;
  std::size_t bytes_ = 0;
  std::uint64_t useClock_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace agent
