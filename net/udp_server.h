// The UDP server of the teacher console: bound to one port on every local
// IPv4 address, broadcasts allowed; a listening thread receives each
// datagram (at most 1024 bytes) and passes it to the read handler.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "net/socket.h"

namespace net {

class UdpServer {
 public:
  ~UdpServer() { SetActive(false); }

  std::uint16_t Port = 0;
  static constexpr int kBufferSize = 1024;

  // Called on the listening thread with the datagram's bytes and sender.
  std::function<void(const std::string& data, const std::string& peerIp)> OnRead;

  bool Active() const { return socket_.Valid(); }
  void SetActive(bool active);  // raises ESocketError when it cannot bind

  // Sends from the server's own socket (so from its port); false on failure.
  bool SendTo(const sockaddr_in& address, std::uint16_t port, const std::string& data);

 private:
  static DWORD WINAPI ListenThread(void* server);
  void ListenLoop();

  Socket socket_;
  HANDLE thread_ = nullptr;
};

// Sends one datagram as an IPv4 broadcast from any free local port to the
// dotted address; false when any step fails.
bool SendBroadcast(const std::string& address, std::uint16_t port, const std::string& data, int times);

}  // namespace net
