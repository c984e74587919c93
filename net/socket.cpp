/*
 * Implements the Socket wrapper and its error raising. EnsureWinsock starts Winsock 2.2 once per
 * process, and Open calls it before making each socket. Close and Release both leave the handle
 * INVALID_SOCKET, so the destructor never closes a handle twice.
 */
#include "net/socket.h"

#include <mutex>

namespace net {

void EnsureWinsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

void RaiseBindError(int code) {
  // Both codes are reported to the user as the port being taken, and every other code as a general
  // socket error.
  if (code == WSAEADDRINUSE || code == WSAEACCES)
    throw ESocketError(kStrCouldNotBind, "Could not bind socket. Address and port are already in use.", code);
  throw ESocketError(kStrSocketError, "Socket error", code);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The old handle is closed before the new one is taken over. Self-move is skipped because
    // Close would otherwise discard the handle being moved.
    Close();
    handle_ = other.Release();
  }
  return *this;
}

Socket Socket::Open(int type, int protocol) {
  EnsureWinsock();
  SOCKET handle = socket(AF_INET, type, protocol);
  if (handle == INVALID_SOCKET) throw ESocketError(kStrSocketError, "Socket error", WSAGetLastError());
  return Socket(handle);
}

SOCKET Socket::Release() {
  SOCKET handle = handle_;
  handle_ = INVALID_SOCKET;
  return handle;
}

void Socket::Close() {
  if (handle_ != INVALID_SOCKET) closesocket(handle_);
  handle_ = INVALID_SOCKET;
}

void Socket::BindExclusive(std::uint16_t port) {
  BOOL on = TRUE;
  // Set before bind, because the option governs the bind that follows.
  setsockopt(handle_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (bind(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR)
    RaiseBindError(WSAGetLastError());
}

}  // namespace net
