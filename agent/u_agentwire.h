// The simulator's small decisions that need no socket: cutting the teacher's
// byte stream into lines, the cipher applied to a whole wire line, the
// pupils' addresses, discovery and wake-up datagrams, and the text forms
// that the control interface and the event log print. Portable, pure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace agent {

// The teacher's read limit is 16384 bytes before the LF; ours is the same,
// so a line we accept is one the teacher could have written.
inline constexpr std::size_t kMaxLineBytes = 16384;

// Collects received bytes and hands out whole lines (without CR LF).
class LineReader {
 public:
  enum class Result { None, Line, TooLong };
  void Feed(const char* data, std::size_t size) { buffer_.append(data, size); }
  // Line: `line` holds the next line. TooLong: more than kMaxLineBytes
  // arrived without an LF; the reader stays in that state, the caller is
  // expected to drop the connection.
  Result Next(std::string& line);
  void Reset() {
    buffer_.clear();
    scanned_ = 0;
  }
  std::size_t Pending() const { return buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes already known to hold no LF
};

// One wire line: the plain line (command, blank, argument) encrypted with
// key, as hexadecimal text followed by CR LF.
std::string EncodeLine(const std::wstring& command, const std::wstring& argument, const std::wstring& key);
// The plain text of a received line (without its line end). Throws
// std::invalid_argument for an empty key, like the cipher.
std::wstring DecodeLine(const std::string& hexLine, const std::wstring& key);

// "1024x768" (also "1024X768"); both sides 1 to 16384.
bool ParseScreen(const std::string& text, int& width, int& height);

// Dotted IPv4 text <-> host-order value. Parse accepts exactly four decimal
// parts 0 to 255.
std::optional<std::uint32_t> ParseIPv4(const std::string& text);
std::string FormatIPv4(std::uint32_t address);
bool IsLoopback(std::uint32_t address);
// The address after `address` that can name a host: the last part never
// becomes 0 or 255 (network and broadcast addresses of a /24).
std::uint32_t NextHostAddress(std::uint32_t address);

// How a pupil computer starts, as the setting "CDefault" gives it.
enum class StartState { Open = 0, NoInternet = 1, Locked = 2 };
// "locked", "noweb", "open" or the setting's number 2, 1, 0.
std::optional<StartState> ParseStartState(const std::string& text);
const char* StartStateName(StartState state);

// The datagram by which a pupil asks for the teacher: "?" and then each of
// its addresses, every line ending in CR LF.
std::string DiscoveryRequest(const std::vector<std::string>& ownAddresses);
// The teacher's answer is the single byte "@".
bool IsDiscoveryAnswer(const char* data, std::size_t size);

// "00-1A-2B-3C-4D-5E" (or with ":"), as six bytes.
std::optional<std::vector<std::uint8_t>> ParseHardwareAddress(const std::string& text);
// The hardware address a magic packet wakes: six bytes 0xFF and then one
// address sixteen times. Anything else (also trailing bytes beyond 102, which
// a sender may add as a password) is judged on its first 102 bytes.
std::optional<std::vector<std::uint8_t>> MagicPacketTarget(const std::uint8_t* data, std::size_t size);

// A received command as the control interface lists it: the command, and
// the argument after one blank when there is one.
std::string CommandEntry(const std::wstring& command, const std::wstring& argument);
// Double-quoted, with \" \\ and \xNN for bytes outside printable ASCII.
std::string Quote(const std::string& text);
// A JSON string literal; bytes above 127 are taken as Latin-1 characters.
std::string JsonString(const std::string& text);

// Splits a control line at runs of blanks and tabs.
std::vector<std::string> Tokens(const std::string& line);
// "key=value" attributes after the positional tokens; false with `error`
// set for a token without "=" or a key given twice.
bool ParseAttributes(const std::vector<std::string>& tokens, std::size_t first,
                     std::vector<std::pair<std::string, std::string>>& attributes, std::string& error);
// A whole decimal number within [low, high].
std::optional<long long> ParseNumber(const std::string& text, long long low, long long high);
// Hexadecimal text of an even length (either case) as bytes.
std::optional<std::string> ParseHexBytes(const std::string& text);

}  // namespace agent
