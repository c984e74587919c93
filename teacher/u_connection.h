// The per-connection state of a pupil's connection and the one way to send
// it a command line.
#pragma once
#include <string>

#include "net/tcp_connection.h"
#include "teacher/u_protocol.h"
#include "teacher/u_roster.h"

class TContextExt {
 public:
  explicit TContextExt(net::TcpConnection& context) : Context(&context) {}

  std::wstring Command;   // of the line read last; connection thread only
  std::wstring Argument;  // likewise
  net::TcpConnection* Context;
  TComputer* Computer = nullptr;  // main thread only
  std::wstring ReceiveKey = kInitialKey;  // connection thread only
  std::wstring SendKey = kInitialKey;     // main thread only
};

inline TContextExt* ContextOf(net::TcpConnection* connection) {
  return connection ? static_cast<TContextExt*>(connection->Data) : nullptr;
}

// Encrypts "command argument" with the connection's send key and writes it;
// false, without writing, for no connection (an offline computer), and false
// when anything fails. Main thread only.
bool SendCommand(net::TcpConnection* connection, const std::wstring& command, const std::wstring& argument);
