// The connection protocol's decisions that need no socket: the initial key,
// the plain line, the screen size and frame count of the agent's lines, and
// the hosts a discovery datagram asks to be answered at. Portable, pure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t kInitialKey[] = L"TorvikNB";

// Command, one blank, argument (the blank also when the argument is empty).
std::wstring PlainLine(const std::wstring& command, const std::wstring& argument);

// "1024;768" gives true with both numbers; false without ";" or unless both
// are greater than 0 (text that is not a number counts as 0).
bool ParseScreenSize(const std::wstring& argument, int& width, int& height);

// The largest frame we accept: far above any screen's JPEG (a 7680 x 4320
// screen at the highest quality stays well below it), small enough that a
// hostile count cannot exhaust memory.
inline constexpr std::int64_t kMaxFrameBytes = 64 * 1024 * 1024;
// The largest picture we decode, for the same reason: a few bytes of JPEG
// header can announce a picture of gigabytes. 8192 x 8192 holds every real
// screen (7680 x 4320 included) and costs 256 MiB at most.
inline constexpr std::int64_t kMaxFramePixels = 8192 * 8192;
inline bool IsAcceptableFrameSize(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxFramePixels;
}
// The byte count of an "SCDATA" line: 0 for text that is not a number;
// negative or absurd counts come back as they are, for the caller to refuse.
std::int64_t ParseFrameCount(const std::wstring& argument);

// The hosts to answer with "@": empty unless the first line is exactly "?";
// then each following CR LF-terminated line up to the first empty one.
std::vector<std::wstring> DiscoveryHosts(const std::string& datagram);
