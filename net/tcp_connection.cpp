#include "net/tcp_connection.h"

#include <algorithm>
#include <cstring>

namespace net {

TcpConnection::TcpConnection(SOCKET socket, std::string peerIp) : socket_(socket), peerIp_(std::move(peerIp)) {
  const DWORD sendTimeout = kSendTimeoutMs;
  setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof(sendTimeout));
  BOOL noDelay = TRUE;
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
  // Room for a whole screen frame: a pupil can send the next one while this
  // side still shows the last, and the frame is then read in one go.
  const int receiveBuffer = kReceiveBufferBytes;
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof(receiveBuffer));
}

TcpConnection::~TcpConnection() { Disconnect(); }

void TcpConnection::Disconnect() {
  std::lock_guard lock(closeMutex_);
  if (closed_.exchange(true)) return;
  // closesocket, not shutdown: only closing wakes a recv blocked in another
  // thread on every system we run on.
  closesocket(socket_);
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

size_t TcpConnection::Receive(WSABUF* parts, DWORD partCount, const Clock::time_point* deadline) {
  if (closed_) throw EConnectionClosed();
  if (deadline) {
    const long long left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now()).count();
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
    // Past the deadline even a peer with bytes waiting is too late.
    const int ready = left > 0 ? select(0, &readable, nullptr, nullptr, &wait) : 0;
    if (ready == 0) {
      Disconnect();
      throw EProtocolViolation("the peer did not send the whole block in time");
    }
    if (ready < 0) {
      Disconnect();
      throw EConnectionClosed();
    }
  }
  DWORD got = 0, flags = 0;
  if (WSARecv(socket_, parts, partCount, &got, &flags, nullptr, nullptr) != 0 || got == 0) {
    Disconnect();
    throw EConnectionClosed();
  }
  return got;
}

std::string TcpConnection::ReadLine() {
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
    Fill(nullptr);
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
