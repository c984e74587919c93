// The thin socket layer of the simulator: non-blocking IPv4 TCP and UDP
// sockets, poll, and a wake-up for the event loop, over POSIX sockets or
// Winsock. Everything above it is the same on both systems. Addresses are
// host-order IPv4 values (see u_agentwire.h for their text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace agent::net {

#ifdef _WIN32
using Handle = SOCKET;
inline constexpr Handle kNoSocket = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
#else
using Handle = int;
inline constexpr Handle kNoSocket = -1;
using PollEntry = pollfd;
#endif

// Once per process, before any socket; raises the open-files limit so that
// a thousand pupils fit in one process.
bool Startup(std::string& error);

Handle OpenTcp();
// With reuse, a port that another socket holds on another local address (a
// teacher on the same host listening on all addresses, for example) does
// not stop the bind; broadcast allows sending to a broadcast address.
Handle OpenUdp(bool broadcast);
void Close(Handle& socket);

bool Bind(Handle socket, std::uint32_t address, std::uint16_t port, bool reuse);
// True when the connection is under way (or already made); poll for
// writability and ask ConnectResult.
bool StartConnect(Handle socket, std::uint32_t address, std::uint16_t port);
// 0 once connected, else the system's error code.
int ConnectResult(Handle socket);

// Bytes moved; 0 when the call would block; -1 on error or, for Receive,
// when the peer closed the connection.
long Send(Handle socket, const char* data, std::size_t size);
long Receive(Handle socket, char* data, std::size_t size);

bool SendTo(Handle socket, const char* data, std::size_t size, std::uint32_t address, std::uint16_t port);
// Bytes received and the sender; 0 when nothing is waiting, -1 on error.
long ReceiveFrom(Handle socket, char* data, std::size_t size, std::uint32_t& address, std::uint16_t& port);

// The peer's address of a connected socket, the local one of any socket.
bool PeerAddress(Handle socket, std::uint32_t& address, std::uint16_t& port);
bool LocalAddress(Handle socket, std::uint32_t& address, std::uint16_t& port);

// A host name or dotted address as an IPv4 address.
bool Resolve(const std::string& host, std::uint32_t& address);

int Poll(PollEntry* entries, std::size_t count, int timeoutMs);
inline constexpr short kReadable = POLLIN;
inline constexpr short kWritable = POLLOUT;
inline constexpr short kFailed = POLLERR | POLLHUP | POLLNVAL;

std::string LastErrorText();

// Lets another thread interrupt the event loop's poll. A pipe on POSIX; a
// UDP socket that sends to itself on Windows, where poll takes only sockets.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  bool Valid() const;
  void Wake();
  void Drain();
  Handle PollHandle() const;

 private:
#ifdef _WIN32
  Handle socket_ = kNoSocket;
  std::uint16_t port_ = 0;
#else
  int pipe_[2] = {-1, -1};
#endif
};

}  // namespace agent::net
