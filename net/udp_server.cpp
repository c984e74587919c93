#include "net/udp_server.h"

namespace net {

void UdpServer::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    socket_.Close();
    return;
  }
  Socket socket = Socket::Open(SOCK_DGRAM, IPPROTO_UDP);
  BOOL on = TRUE;
  setsockopt(socket.Handle(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
  socket.BindExclusive(Port);
  socket_ = std::move(socket);
}

}  // namespace net
