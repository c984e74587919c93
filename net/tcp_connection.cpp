#include "net/tcp_connection.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {
constexpr char kTooLate[] = "the peer did not send in time";
}  // namespace

TcpConnection::TcpConnection(SOCKET socket, std::string peerIp)
    : socket_(socket),
      peerIp_(std::move(peerIp)),
      received_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  const DWORD sendTimeout = kSendTimeoutMs;
  setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof(sendTimeout));
  BOOL noDelay = TRUE;
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
  // Room for a whole screen frame: a pupil can send the next one while this
  // side still shows the last, and the frame is then read in one go.
  const int receiveBuffer = kReceiveBufferBytes;
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof(receiveBuffer));
  if (!received_ || !ended_) Disconnect();  // no way to wait: a connection that cannot serve
}

TcpConnection::~TcpConnection() {
  Disconnect();
  if (received_) CloseHandle(received_);
  if (ended_) CloseHandle(ended_);
}

TcpConnection::Use::Use(TcpConnection& connection) : connection_(connection) {
  std::lock_guard lock(connection_.mutex_);
  if (connection_.closed_) throw EConnectionClosed();
  ++connection_.users_;
}

TcpConnection::Use::~Use() {
  std::lock_guard lock(connection_.mutex_);
  if (--connection_.users_ == 0 && connection_.closed_) connection_.CloseSocket();
}

void TcpConnection::Disconnect() {
  std::lock_guard lock(mutex_);
  if (closed_.exchange(true)) return;
  if (ended_) SetEvent(ended_);
  if (users_ == 0) CloseSocket();
}

void TcpConnection::CloseSocket() {
  if (socket_ == INVALID_SOCKET) return;
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

size_t TcpConnection::Fill(const Clock::time_point* deadline) {
  if (start_ == end_) start_ = end_ = 0;
  if (end_ == sizeof(buffer_)) {
    std::memmove(buffer_, buffer_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  WSABUF free{static_cast<ULONG>(sizeof(buffer_) - end_), buffer_ + end_};
  const size_t got = Receive(&free, 1, deadline);
  end_ += got;
  return got;
}

// The receive is overlapped so that its wait can also watch for Disconnect:
// a blocking receive would end only when its socket is closed under it.
size_t TcpConnection::Receive(WSABUF* parts, DWORD partCount, const Clock::time_point* deadline) {
  Use use(*this);
  // Past the deadline even a peer with bytes waiting is too late.
  if (deadline && Clock::now() >= *deadline) {
    Disconnect();
    throw EProtocolViolation(kTooLate);
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = received_;
  DWORD got = 0, flags = 0;
  if (WSARecv(socket_, parts, partCount, &got, &flags, &overlapped, nullptr) != 0) {
    if (WSAGetLastError() != WSA_IO_PENDING) {
      Disconnect();
      throw EConnectionClosed();
    }
    if (!AwaitReceive(overlapped, deadline)) {
      const bool late = WaitForSingleObject(ended_, 0) != WAIT_OBJECT_0;
      Disconnect();
      if (late) throw EProtocolViolation(kTooLate);
      throw EConnectionClosed();
    }
    if (!WSAGetOverlappedResult(socket_, &overlapped, &got, FALSE, &flags)) got = 0;
  }
  if (got == 0) {
    Disconnect();
    throw EConnectionClosed();
  }
  return got;
}

bool TcpConnection::AwaitReceive(OVERLAPPED& overlapped, const Clock::time_point* deadline) {
  const HANDLE events[2] = {received_, ended_};
  for (;;) {
    DWORD wait = INFINITE;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      wait = static_cast<DWORD>(std::max<long long>(left, 0));
    }
    const DWORD which = WaitForMultipleObjects(2, events, FALSE, wait);
    // The event may still be set by an earlier receive that ended at once.
    if (which == WAIT_OBJECT_0 && !HasOverlappedIoCompleted(&overlapped)) continue;
    if (which == WAIT_OBJECT_0) return true;
    break;
  }
  // The buffers are the caller's: the receive must be over before we return.
  CancelIoEx(reinterpret_cast<HANDLE>(socket_), &overlapped);
  while (!HasOverlappedIoCompleted(&overlapped)) WaitForSingleObject(received_, 100);
  return false;
}

std::string TcpConnection::ReadLine(const Clock::time_point* deadline) {
  std::string line;
  for (;;) {
    const char* first = buffer_ + start_;
    const char* last = buffer_ + end_;
    const char* lf = std::find(first, last, '\n');
    const size_t take = static_cast<size_t>(lf - first);
    if (line.size() + take > kMaxLineBytes) {
      Disconnect();
      throw EProtocolViolation("line too long");
    }
    line.append(first, take);
    if (lf != last) {
      start_ += take + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    start_ = end_;
    Fill(deadline);
  }
}

void TcpConnection::ReadBytes(char* buffer, size_t count) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kBlockTimeoutMs);
  while (count > 0) {
    if (start_ == end_ && buffer && count >= sizeof(buffer_)) {
      // A large block goes straight where it is wanted, in as few receives
      // as the peer allows, and what follows it (the next line, as a rule)
      // into our buffer in the same receive: a stream of frames then costs
      // one receive per frame.
      start_ = end_ = 0;
      WSABUF parts[2] = {{static_cast<ULONG>(count), buffer}, {static_cast<ULONG>(sizeof(buffer_)), buffer_}};
      size_t got = Receive(parts, 2, &deadline);
      if (got > count) {
        end_ = got - count;
        got = count;
      }
      buffer += got;
      count -= got;
      continue;
    }
    if (start_ == end_) Fill(&deadline);
    const size_t take = std::min(count, end_ - start_);
    if (buffer) {
      std::memcpy(buffer, buffer_ + start_, take);
      buffer += take;
    }
    start_ += take;
    count -= take;
  }
}

void TcpConnection::WriteLine(const std::string& line) {
  const std::string data = line + "\r\n";
  size_t sent = 0;
  Use use(*this);
  while (sent < data.size()) {
    if (closed_) throw EConnectionClosed();
    const int put = send(socket_, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (put <= 0) {
      // A peer that has not read for kSendTimeoutMs will not read this either.
      Disconnect();
      throw EConnectionClosed();
    }
    sent += static_cast<size_t>(put);
  }
}

}  // namespace net
