// The TCP server of the teacher console: listens on one port on every local
// IPv4 address.
#pragma once
#include <cstdint>

#include "net/socket.h"

namespace net {

class TcpServer {
 public:
  ~TcpServer() { SetActive(false); }

  std::uint16_t Port = 0;

  bool Active() const { return listener_.Valid(); }
  // Activating binds and listens, raising ESocketError when it cannot;
  // deactivating closes the listening socket.
  void SetActive(bool active);

 private:
  Socket listener_;
};

}  // namespace net
