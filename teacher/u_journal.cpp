/*
 * Wraps bytes in a record whose header line carries a fixed tag, the byte count and an FNV-1a
 * checksum. A record is checked by rebuilding that header from the bytes after the first CR LF and
 * comparing it exactly.
 */
#include "teacher/u_journal.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char kTag[] = "velmora-journal ";

// FNV-1a: enough to tell a record from one whose tail the disk never got.
std::uint32_t Checksum(const std::string& bytes) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

std::string Header(const std::string& bytes) {
  char header[64];
  std::snprintf(header, sizeof header, "%s%zu %08X\r\n", kTag, bytes.size(), static_cast<unsigned>(Checksum(bytes)));
  return header;
}

}  // namespace

std::string JournalRecord(const std::string& bytes) { return Header(bytes) + bytes; }

std::optional<std::string> JournalContents(const std::string& record) {
  const size_t end = record.find("\r\n");
  // Cheap rejections first: no line end, or a wrong tag.
  if (end == std::string::npos || record.compare(0, sizeof kTag - 1, kTag) != 0) return std::nullopt;
  std::string bytes = record.substr(end + 2);
  // Rebuilding the header catches a cut-short tail through both the length and the checksum; a
  // header written any other way, such as lowercase hex, also fails.
  if (record.compare(0, end + 2, Header(bytes)) != 0) return std::nullopt;
  return bytes;
}
