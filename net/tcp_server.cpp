#include "net/tcp_server.h"

namespace net {

void TcpServer::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    listener_.Close();
    return;
  }
  Socket listener = Socket::Open(SOCK_STREAM, IPPROTO_TCP);
  listener.BindExclusive(Port);
  if (listen(listener.Handle(), SOMAXCONN) == SOCKET_ERROR)
    throw ESocketError(kStrSocketError, "Socket error", WSAGetLastError());
  listener_ = std::move(listener);
}

}  // namespace net
