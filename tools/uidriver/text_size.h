// The ui driver's "textsize" question, asked of a window's own process: a
// font is a handle of the process that made it, and Wine answers WM_GETFONT
// to no other process, so only there can a window's text be measured in its
// font. The driver hooks the window's thread with measure_hook.dll and sends
// it the registered message below (wParam: a width to wrap the text at, or
// 0); the hook replies before the window sees the message. The reply packs
// the size, whether the window reported a font of its own, and a mark that
// the hook answered at all.
#pragma once
#include <windows.h>

#include <optional>

namespace textsize {

constexpr wchar_t kRequest[] = L"VelmoraUiDriverTextSize";
constexpr char kHookName[] = "MeasureTextHook";

struct TextSize {
  LONG Width = 0;
  LONG Height = 0;
  bool OwnFont = false;
};

constexpr LRESULT kAnswered = LRESULT(1) << 40;

inline LRESULT Encode(const TextSize& size) {
  return kAnswered | (LRESULT(size.OwnFont) << 32) | ((LRESULT(size.Height) & 0xFFFF) << 16) |
         (LRESULT(size.Width) & 0xFFFF);
}

inline std::optional<TextSize> Decode(LRESULT reply) {
  if (!(reply & kAnswered)) return std::nullopt;
  return TextSize{static_cast<LONG>(reply & 0xFFFF), static_cast<LONG>((reply >> 16) & 0xFFFF),
                  ((reply >> 32) & 1) != 0};
}

}  // namespace textsize
