// The UDP server of the teacher console: bound to one port on every local
// IPv4 address, broadcasts allowed.
#pragma once
#include <cstdint>

#include "net/socket.h"

namespace net {

class UdpServer {
 public:
  ~UdpServer() { SetActive(false); }

  std::uint16_t Port = 0;
  static constexpr int kBufferSize = 1024;

  bool Active() const { return socket_.Valid(); }
  void SetActive(bool active);  // raises ESocketError when it cannot bind

 private:
  Socket socket_;
};

}  // namespace net
