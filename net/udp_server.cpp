/*
 * Runs the UDP server. SetActive opens a broadcast-capable socket bound exclusively to Port, then
 * starts a thread that receives datagrams and passes each one, with the sender's dotted address,
 * to OnRead. Deactivating closes the socket, so the blocked recvfrom fails and the thread returns,
 * and then waits for that thread. SendTo uses the bound socket, so replies leave from the server's
 * port. SendBroadcast opens a socket of its own for each call.
 */
#include "net/udp_server.h"

#include <ws2tcpip.h>

#include "net/host_resolver.h"

namespace net {

void UdpServer::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    socket_.Close();  // wakes the listening thread's recvfrom
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return;
  }
  Socket socket = Socket::Open(SOCK_DGRAM, IPPROTO_UDP);
  BOOL on = TRUE;
  setsockopt(socket.Handle(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
  socket.BindExclusive(Port);
  // The socket is moved into socket_ only once it is bound, so a bind error leaves the server
  // inactive.
  socket_ = std::move(socket);
  thread_ = CreateThread(nullptr, 256 * 1024, ListenThread, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread_) {
    socket_.Close();
    throw ESocketError(kStrSocketError, "Socket error", static_cast<int>(GetLastError()));
  }
}

DWORD WINAPI UdpServer::ListenThread(void* server) {
  static_cast<UdpServer*>(server)->ListenLoop();
  return 0;
}

void UdpServer::ListenLoop() {
  const SOCKET handle = socket_.Handle();  // taken once: the main thread closes socket_ to stop us
  char buffer[kBufferSize];
  for (;;) {
    sockaddr_in peer{};
    int length = sizeof(peer);
    const int got = recvfrom(handle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&peer), &length);
    if (got == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      // A datagram larger than the buffer arrives cut, and an earlier send
      // may report an unreachable port here; neither ends the server.
      if (error == WSAEMSGSIZE || error == WSAECONNRESET) continue;
      return;  // closed
    }
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof(ip));
    if (OnRead) {
      try {
        // Exceptions from the handler are swallowed, so a datagram that makes it raise does not
        // end the listening thread.
        OnRead(std::string(buffer, static_cast<size_t>(got)), ip);
      } catch (...) {
      }
    }
  }
}

namespace {

bool SendFrom(SOCKET socket, sockaddr_in target, std::uint16_t port, const std::string& data) {
  // target is taken by value, so setting the port leaves the caller's address unchanged.
  target.sin_port = htons(port);
  return sendto(socket, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<const sockaddr*>(&target),
                sizeof(target)) == static_cast<int>(data.size());
}

}  // namespace

bool UdpServer::SendTo(const sockaddr_in& address, std::uint16_t port, const std::string& data) {
  // False at once when the server is inactive.
  return socket_.Valid() && SendFrom(socket_.Handle(), address, port, data);
}

bool SendBroadcast(const std::string& address, std::uint16_t port, const std::string& data, int times) {
  try {
    Socket socket = Socket::Open(SOCK_DGRAM, IPPROTO_UDP);
    BOOL on = TRUE;
    if (setsockopt(socket.Handle(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)) != 0)
      return false;
    sockaddr_in target{};
    if (!ParseIPv4(address, target)) return false;
    bool all = true;
    // Every send is tried even after one fails. With times 3 and the second send failing, three
    // sends are made and the result is false.
    for (int i = 0; i < times; ++i) all = SendFrom(socket.Handle(), target, port, data) && all;
    return all;
  } catch (...) {
    // Open raises ESocketError, which ends here as false like every other failure.
    return false;
  }
}

}  // namespace net
