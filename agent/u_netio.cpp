/*
 * A thin IPv4 layer over BSD sockets and Winsock. Every socket opened here is non-blocking, and on
 * POSIX it is also close-on-exec. Addresses and ports go in and come out in host byte order and
 * are converted only at the system call. Send and Receive return 0 for "would block" and -1 for an
 * error or a closed peer, so callers wait in Poll and then retry. Waker gives a poll loop one
 * handle that another thread can make readable: a pipe on POSIX, a loopback UDP socket on Windows.
 */
#include "agent/u_netio.h"

#include <cstring>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace agent::net {

namespace {

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

int LastError() {
#ifdef _WIN32
  return WSAGetLastError();
#else
  return errno;
#endif
}

bool WouldBlock(int error) {
#ifdef _WIN32
  return error == WSAEWOULDBLOCK;
#else
  // EINTR is counted as would-block, so an interrupted call returns 0 and is simply retried after
  // the next poll.
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
#endif
}

bool SetNonBlocking(Handle socket) {
#ifdef _WIN32
  u_long on = 1;
  return ioctlsocket(socket, FIONBIO, &on) == 0;
#else
  const int flags = fcntl(socket, F_GETFL, 0);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
#endif
}

bool SetOption(Handle socket, int level, int name, int value) {
  return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

Handle Open(int type, int protocol) {
  Handle socket = ::socket(AF_INET, type, protocol);
  if (socket == kNoSocket) return kNoSocket;
  // A socket that cannot be made non-blocking is closed and reported as kNoSocket, so Open returns
  // only non-blocking sockets.
  if (!SetNonBlocking(socket)) {
    Close(socket);
    return kNoSocket;
  }
#ifndef _WIN32
  // Close-on-exec keeps sockets out of child processes; a failure here is ignored.
  fcntl(socket, F_SETFD, FD_CLOEXEC);
#endif
  return socket;
}

#ifdef _WIN32
using AddressLength = int;
#else
using AddressLength = socklen_t;
#endif

}  // namespace

bool Startup(std::string& error) {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    error = "Winsock did not start";
    return false;
  }
#else
  rlimit limit;
  // Raises the soft open-file limit to the hard limit so that many sockets can be open at once.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);  // best effort: a small classroom fits anyway
  }
  error.clear();
#endif
  return true;
}

Handle OpenTcp() {
  Handle socket = Open(SOCK_STREAM, IPPROTO_TCP);
  // Lines are small and the teacher waits for each: do not hold them back.
  if (socket != kNoSocket) SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
  return socket;
}

Handle OpenUdp(bool broadcast) {
  Handle socket = Open(SOCK_DGRAM, IPPROTO_UDP);
  if (socket != kNoSocket && broadcast) SetOption(socket, SOL_SOCKET, SO_BROADCAST, 1);
  return socket;
}

void Close(Handle& socket) {
  if (socket == kNoSocket) return;
#ifdef _WIN32
  closesocket(socket);
#else
  ::close(socket);
#endif
  socket = kNoSocket;
}

bool Bind(Handle socket, std::uint32_t address, std::uint16_t port, bool reuse) {
  if (reuse) SetOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
  const sockaddr_in sa = SocketAddress(address, port);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool StartConnect(Handle socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = SocketAddress(address, port);
  // A non-blocking connect usually fails with "in progress"; that still counts as started, and the
  // outcome is read later with ConnectResult.
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return true;
  const int error = LastError();
#ifdef _WIN32
  return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
#else
  return error == EINPROGRESS || error == EINTR;
#endif
}

// Returns 0 if the connection succeeded, otherwise the pending socket error (for example a
// refusal); if the query itself fails, it returns the last socket error.
int ConnectResult(Handle socket) {
  int error = 0;
  AddressLength length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) return LastError();
  return error;
}

long Send(Handle socket, const char* data, std::size_t size) {
#ifdef _WIN32
  // Winsock takes an int length, so one call sends at most 1 << 30 bytes; the shorter count is
  // returned and the caller sends the rest later.
  const int sent = ::send(socket, data, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
#else
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
  // which would end the process.
  const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
#endif
  if (sent >= 0) return static_cast<long>(sent);
  return WouldBlock(LastError()) ? 0 : -1;
}

long Receive(Handle socket, char* data, std::size_t size) {
#ifdef _WIN32
  const int received = ::recv(socket, data, static_cast<int>(size), 0);
#else
  const ssize_t received = ::recv(socket, data, size, 0);
#endif
  if (received > 0) return static_cast<long>(received);
  // recv returns 0 when the peer has closed; that is reported as -1, like an error, so 0 keeps its
  // meaning of "no data yet".
  if (received == 0) return -1;
  return WouldBlock(LastError()) ? 0 : -1;
}

bool SendTo(Handle socket, const char* data, std::size_t size, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = SocketAddress(address, port);
  // This succeeds only if the whole datagram went out in one call.
  return ::sendto(socket, data, static_cast<int>(size), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) ==
         static_cast<long>(size);
}

long ReceiveFrom(Handle socket, char* data, std::size_t size, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in sa;
  AddressLength length = sizeof sa;
  const auto received =
      ::recvfrom(socket, data, static_cast<int>(size), 0, reinterpret_cast<sockaddr*>(&sa), &length);
  // On failure or would-block, address and port are left unchanged.
  if (received < 0) return WouldBlock(LastError()) ? 0 : -1;
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return static_cast<long>(received);
}

bool PeerAddress(Handle socket, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in sa;
  AddressLength length = sizeof sa;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return false;
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return true;
}

bool LocalAddress(Handle socket, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in sa;
  AddressLength length = sizeof sa;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return false;
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return true;
}

bool Resolve(const std::string& host, std::uint32_t& address) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}

int Poll(PollEntry* entries, std::size_t count, int timeoutMs) {
#ifdef _WIN32
  return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
#else
  return ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
#endif
}

std::string LastErrorText() {
#ifdef _WIN32
  return "socket error " + std::to_string(WSAGetLastError());
#else
  return std::strerror(errno);
#endif
}

#ifdef _WIN32

Waker::Waker() {
  socket_ = OpenUdp(false);
  std::uint32_t address = 0;
  if (socket_ == kNoSocket || !Bind(socket_, 0x7F000001, 0, false) || !LocalAddress(socket_, address, port_))
    Close(socket_);
}
Waker::~Waker() { Close(socket_); }
bool Waker::Valid() const { return socket_ != kNoSocket; }
void Waker::Wake() {
  const char byte = 0;
  SendTo(socket_, &byte, 1, 0x7F000001, port_);
}
void Waker::Drain() {
  char buffer[64];
  std::uint32_t address;
  std::uint16_t port;
  // Reads and discards queued wake datagrams, capped at 1024 reads so a steady stream of wakes
  // cannot hold the loop here.
  for (int i = 0; i < 1024 && ReceiveFrom(socket_, buffer, sizeof buffer, address, port) > 0; ++i) {
  }
}
Handle Waker::PollHandle() const { return socket_; }

#else

Waker::Waker() {
  if (pipe(pipe_) != 0) return;
  for (int end : pipe_) {
    // Both ends are non-blocking, so Wake never stalls on a full pipe and Drain stops once the
    // pipe is empty.
    fcntl(end, F_SETFL, fcntl(end, F_GETFL, 0) | O_NONBLOCK);
    fcntl(end, F_SETFD, FD_CLOEXEC);
  }
}
Waker::~Waker() {
  for (int end : pipe_)
    if (end >= 0) ::close(end);
}
bool Waker::Valid() const { return pipe_[0] >= 0; }
void Waker::Wake() {
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(pipe_[1], &byte, 1);  // a full pipe already wakes the loop
}
void Waker::Drain() {
  char buffer[256];
  // Each read takes up to 256 wake bytes; the loop ends when the pipe is empty or after 1024
  // reads.
  for (int i = 0; i < 1024 && ::read(pipe_[0], buffer, sizeof buffer) > 0; ++i) {
  }
}
Handle Waker::PollHandle() const { return pipe_[0]; }

#endif

}  // namespace agent::net
