// Move-only ownership of a Winsock socket, and the errors of the networking
// layer. Winsock is started once, the first time a socket is made.
#pragma once
#include <winsock2.h>

#include <cstdint>
#include <string>

#include "shared/tqerror.h"

namespace net {

// Identifiers of the networking layer's texts in the program's string table.
enum NetString {
  kStrCouldNotBind = 64900,
  kStrSocketError = 64901,
};

// Raised when a socket operation fails; the message names the cause as the
// user will read it.
class ESocketError : public ELocalizedError {
 public:
  ESocketError(int stringId, const char* english, int code) : ELocalizedError(stringId, english), Code(code) {}
  int Code;
};

// Raises the error that fits a failed bind (the port taken, or another cause).
[[noreturn]] void RaiseBindError(int code);

class Socket {
 public:
  Socket() = default;
  explicit Socket(SOCKET handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { Close(); }

  // A socket of that type, or an error raised.
  static Socket Open(int type, int protocol);

  SOCKET Handle() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_SOCKET; }
  SOCKET Release();
  void Close();

  // Binds to every local IPv4 address at the port, with exclusive address
  // use so that no other program can take the port over.
  void BindExclusive(std::uint16_t port);

 private:
  SOCKET handle_ = INVALID_SOCKET;
};

void EnsureWinsock();

}  // namespace net
