/*
 * Helpers for the agent's wire format and its command and log text. A LineReader pulls
 * CR/LF-terminated lines out of a growing receive buffer; each line is encrypted text under a send
 * key and can be encoded and decoded. Other helpers parse screen sizes, dotted IPv4 addresses,
 * hardware addresses, magic packets and start states, and build discovery datagrams. Tokens splits
 * a control line into words and ParseAttributes turns the trailing words into key=value pairs.
 * Quote and JsonString escape arbitrary bytes for readable output and for JSON.
 */
#include "agent/u_agentwire.h"

#include <charconv>

#include "shared/tqxh2.h"
#include "teacher/u_common.h"
#include "teacher/u_protocol.h"

namespace agent {

// The search resumes at scanned_, so bytes already searched for a newline are not searched again.
// A line is the text before the LF, minus one trailing CR, and it leaves the buffer together with
// its LF. Example: "AB\r\nC" yields "AB" and leaves "C". A newline found beyond kMaxLineBytes
// reports TooLong and consumes nothing.
LineReader::Result LineReader::Next(std::string& line) {
  const std::size_t lf = buffer_.find('\n', scanned_);
  if (lf == std::string::npos) {
    scanned_ = buffer_.size();
    return buffer_.size() > kMaxLineBytes ? Result::TooLong : Result::None;
  }
  if (lf > kMaxLineBytes) return Result::TooLong;
  std::size_t end = lf;
  if (end > 0 && buffer_[end - 1] == '\r') --end;
  line.assign(buffer_, 0, end);
  buffer_.erase(0, lf + 1);
  scanned_ = 0;
  return Result::Line;
}

// CRLF is added after encryption, so DecodeLine expects a line whose terminator the LineReader has
// already stripped.
std::string EncodeLine(const std::wstring& command, const std::wstring& argument, const std::wstring& key) {
  std::string line = CharBytes(EncryptText(PlainLine(command, argument), key));
  line += "\r\n";
  return line;
}

std::wstring DecodeLine(const std::string& hexLine, const std::wstring& key) {
  return DecryptText(ByteChars(hexLine), key);
}

// Splits at the first 'x' or 'X', so "1024x768" gives 1024 and 768. Each side must be a whole
// number from 1 to 16384. On failure width and height stay untouched.
bool ParseScreen(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto w = ParseNumber(text.substr(0, x), 1, 16384);
  const auto h = ParseNumber(text.substr(x + 1), 1, 16384);
  if (!w || !h) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

std::optional<std::uint32_t> ParseIPv4(const std::string& text) {
  std::uint32_t address = 0;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.', start) : text.size();
    if (dot == std::string::npos) return std::nullopt;
    const std::string digits = text.substr(start, dot - start);
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    const auto value = ParseNumber(digits, 0, 255);
    if (!value) return std::nullopt;
    address = (address << 8) | static_cast<std::uint32_t>(*value);
    start = dot + 1;
  }
  return address;
}

std::string FormatIPv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool IsLoopback(std::uint32_t address) { return (address >> 24) == 127; }

std::uint32_t NextHostAddress(std::uint32_t address) {
  do ++address;
  while ((address & 0xFF) == 0 || (address & 0xFF) == 255);
  return address;
}

// The digits 2, 1 and 0 are accepted as aliases for the three names.
std::optional<StartState> ParseStartState(const std::string& text) {
  if (text == "locked" || text == "2") return StartState::Locked;
  if (text == "noweb" || text == "1") return StartState::NoInternet;
  if (text == "open" || text == "0") return StartState::Open;
  return std::nullopt;
}

// Locked falls through to the shared return, so any value outside the three cases also reads as
// "locked".
const char* StartStateName(StartState state) {
  switch (state) {
    case StartState::Open: return "open";
    case StartState::NoInternet: return "noweb";
    case StartState::Locked: break;
  }
  return "locked";
}

// The datagram is "?\r\n" followed by one CRLF-terminated line for each own address.
std::string DiscoveryRequest(const std::vector<std::string>& ownAddresses) {
  std::string datagram = "?\r\n";
  for (const auto& address : ownAddresses) datagram += address + "\r\n";
  return datagram;
}

bool IsDiscoveryAnswer(const char* data, std::size_t size) { return size == 1 && data[0] == '@'; }

// Needs exactly 17 characters: six two-digit hex pairs with '-' or ':' between them, and the
// separators may be mixed.
std::optional<std::vector<std::uint8_t>> ParseHardwareAddress(const std::string& text) {
  if (text.size() != 17) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0 && text[3 * i - 1] != '-' && text[3 * i - 1] != ':') return std::nullopt;
    unsigned value = 0;
    const char* first = text.data() + 3 * i;
    const auto [end, error] = std::from_chars(first, first + 2, value, 16);
    if (error != std::errc() || end != first + 2) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// At least 102 bytes: six 0xFF bytes, then 16 copies of the six-byte target. Copies 1 to 15 are
// compared with copy 0, and bytes after the 102nd are ignored.
std::optional<std::vector<std::uint8_t>> MagicPacketTarget(const std::uint8_t* data, std::size_t size) {
  if (size < 102) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i)
    if (data[i] != 0xFF) return std::nullopt;
  for (std::size_t copy = 1; copy < 16; ++copy)
    for (std::size_t i = 0; i < 6; ++i)
      if (data[6 + 6 * copy + i] != data[6 + i]) return std::nullopt;
  return std::vector<std::uint8_t>(data + 6, data + 12);
}

// An empty argument gives just the command, with no trailing space.
std::string CommandEntry(const std::wstring& command, const std::wstring& argument) {
  std::string entry = CharBytes(command);
  if (!argument.empty()) {
    entry += ' ';
    entry += CharBytes(argument);
  }
  return entry;
}

// Each byte is escaped on its own, so a multi-byte character becomes several \xHH escapes with
// uppercase digits.
std::string Quote(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      quoted += "\\x";
      quoted += digits[c >> 4];
      quoted += digits[c & 0xF];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string JsonString(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string json = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      json += "\\u00";
      json += digits[c >> 4];
      json += digits[c & 0xF];
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

// Runs of spaces, tabs and CRs count as one separator, so "a  b\t" gives {"a", "b"} with no empty
// tokens.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > i) tokens.push_back(line.substr(i, end - i));
    i = end;
  }
  return tokens;
}

// The split is at the first '=', so values may contain '=' or be empty, but keys may not be empty.
// On failure the pairs parsed so far stay in the list.
bool ParseAttributes(const std::vector<std::string>& tokens, std::size_t first,
                     std::vector<std::pair<std::string, std::string>>& attributes, std::string& error) {
  attributes.clear();
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const std::size_t eq = tokens[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      error = "expected key=value, got " + tokens[i];
      return false;
    }
    std::string key = tokens[i].substr(0, eq);
    for (const auto& [seen, value] : attributes)
      if (seen == key) {
        error = "attribute given twice: " + key;
        return false;
      }
    attributes.emplace_back(std::move(key), tokens[i].substr(eq + 1));
  }
  return true;
}

// The whole text must be a decimal number; a leading '-' is accepted, but '+' and spaces are not.
// Both bounds are inclusive.
std::optional<long long> ParseNumber(const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Example: "41ff" gives the bytes 0x41 and 0xFF. Odd lengths are rejected, and an empty text gives
// an empty result.
std::optional<std::string> ParseHexBytes(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace agent
