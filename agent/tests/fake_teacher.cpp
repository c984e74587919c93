/*
 * Plays the teacher's end of the connection over loopback sockets for tests. FakeTeacher owns a
 * TCP listening socket and, once OpenDiscovery runs, a UDP socket on the same port number. Accept
 * hands out TeacherConnection objects, each owning one accepted socket. Connection reads go
 * through Fill, which polls with a time limit and appends to buffer_, so ReadLine, ReadPlain and
 * ReadBytes can cut whole lines or exact byte counts from data arriving in any pieces. ReceiveKey
 * decodes incoming lines and is replaced by an incoming XHKEY line; SendKeyText encodes outgoing
 * lines and is replaced by SendKey.
 */
#include "fake_teacher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "agent/u_agentwire.h"
#include "teacher/u_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to 0 so poll gets an immediate check rather than a negative timeout,
// which poll would treat as waiting forever.
int Remaining(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

// A result above zero also covers hangup or error events, so the following recv is what reveals
// EOF.
bool WaitReadable(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, ms) > 0;
}

sockaddr_in Loopback(const std::string& address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  return sa;
}

}  // namespace

TeacherConnection::~TeacherConnection() { Close(); }

// The moved-from object gets fd_ = -1 so its destructor's Close leaves the socket open for the new
// owner.
TeacherConnection::TeacherConnection(TeacherConnection&& other) noexcept
    : ReceiveKey(std::move(other.ReceiveKey)),
      SendKeyText(std::move(other.SendKeyText)),
      fd_(other.fd_),
      buffer_(std::move(other.buffer_)),
      closed_(other.closed_) {
  other.fd_ = -1;
}

// Resetting fd_ makes a second Close, including the one in the destructor, do nothing.
void TeacherConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string TeacherConnection::PeerAddress() const {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

// Loops because send may accept only part of the buffer; MSG_NOSIGNAL turns a write to a closed
// peer into a failed send that throws instead of a SIGPIPE.
void TeacherConnection::SendBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("teacher send failed");
    done += static_cast<std::size_t>(sent);
  }
}

// The XHKEY line itself is encrypted under kInitialKey, not the current send key; only later lines
// use the new key.
void TeacherConnection::SendKey(const std::wstring& key) {
  SendBytes(agent::EncodeLine(L"XHKEY", key, kInitialKey));
  SendKeyText = key;
}

void TeacherConnection::Send(const std::wstring& command, const std::wstring& argument) {
  SendBytes(agent::EncodeLine(command, argument, SendKeyText));
}

// Once recv returns 0 or an error, closed_ stays set and every later Fill returns false without
// polling.
bool TeacherConnection::Fill(int ms) {
  if (closed_ || !WaitReadable(fd_, ms)) return false;
  char chunk[65536];
  const ssize_t received = ::recv(fd_, chunk, sizeof chunk, 0);
  if (received <= 0) {
    closed_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(received));
  return true;
}

// One deadline spans all Fill calls, so a line arriving in several pieces still gets ms in total;
// on timeout a partial line stays in buffer_ for the next call.
std::optional<std::string> TeacherConnection::ReadLine(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const std::size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, lf + 1);
      return line;
    }
    if (!Fill(Remaining(deadline))) return std::nullopt;
  }
}

// The line is decoded with the old key before an XHKEY line switches it; substr(6) skips the six
// characters of "XHKEY ".
std::optional<std::wstring> TeacherConnection::ReadPlain(int ms) {
  const auto line = ReadLine(ms);
  if (!line) return std::nullopt;
  std::wstring plain = agent::DecodeLine(*line, ReceiveKey);
  if (plain.rfind(L"XHKEY ", 0) == 0) ReceiveKey = plain.substr(6);
  return plain;
}

// Any bytes beyond count stay buffered for the next read.
std::optional<std::string> TeacherConnection::ReadBytes(std::size_t count, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (buffer_.size() < count)
    if (!Fill(Remaining(deadline))) return std::nullopt;
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return bytes;
}

// Buffered and newly arriving data is thrown away on each pass; returns false if data keeps the
// peer open until the deadline.
bool TeacherConnection::ClosedWithin(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!closed_ && Remaining(deadline) > 0) {
    buffer_.clear();
    Fill(Remaining(deadline));
  }
  return closed_;
}

// Data already buffered but not yet read counts as not silent.
bool TeacherConnection::SilentFor(int ms) { return buffer_.empty() && !WaitReadable(fd_, ms); }

// With port 0 the kernel chooses the port, so getsockname reads the bound port back into port_ for
// Port().
FakeTeacher::FakeTeacher(std::uint16_t port) {
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in sa = Loopback("127.0.0.1", port);
  if (::bind(listen_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listen_, 1024) != 0)
    throw std::runtime_error("fake teacher cannot listen");
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
}

FakeTeacher::~FakeTeacher() {
  if (listen_ >= 0) ::close(listen_);
  if (udp_ >= 0) ::close(udp_);
}

// Each new connection starts with both keys at kInitialKey, as before any XHKEY exchange.
std::optional<TeacherConnection> FakeTeacher::Accept(int ms) {
  if (!WaitReadable(listen_, ms)) return std::nullopt;
  const int fd = ::accept(listen_, nullptr, nullptr);
  if (fd < 0) return std::nullopt;
  TeacherConnection connection(fd);
  connection.ReceiveKey = kInitialKey;
  connection.SendKeyText = kInitialKey;
  return connection;
}

// A UDP socket can share the TCP listener's port number because the two protocols have separate
// port spaces.
bool FakeTeacher::OpenDiscovery() {
  udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in sa = Loopback("127.0.0.1", port_);
  return ::bind(udp_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

// fromAddress is written only when a datagram is returned; a UDP datagram longer than 1024 bytes
// loses its excess.
std::optional<std::string> FakeTeacher::ReceiveDatagram(int ms, std::string& fromAddress) {
  if (!WaitReadable(udp_, ms)) return std::nullopt;
  char buffer[1024];
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t received = ::recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (received < 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  fromAddress = text;
  return std::string(buffer, static_cast<std::size_t>(received));
}

// Refuses any address outside 127.x with logic_error before sending; the one-byte "@" reply is the
// form IsDiscoveryAnswer accepts.
void FakeTeacher::Answer(const std::string& toAddress, std::uint16_t toPort) {
  if (toAddress.rfind("127.", 0) != 0) throw std::logic_error("tests answer on loopback only");
  const sockaddr_in sa = Loopback(toAddress, toPort);
  ::sendto(udp_, "@", 1, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}
