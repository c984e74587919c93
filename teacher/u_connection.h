// The per-connection state of a pupil's connection and the one way to send
// it a command line.
#pragma once
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "net/tcp_connection.h"
#include "teacher/u_protocol.h"
#include "teacher/u_roster.h"

class TContextExt {
 public:
  explicit TContextExt(net::TcpConnection& context) : Context(&context) {}

  std::wstring Command;   // of the line read last; connection thread only
  std::wstring Argument;  // likewise
  std::wstring HardwareAddress;  // looked up for a NAME line; likewise
  net::TcpConnection* Context;
  TComputer* Computer = nullptr;          // main thread only
  std::wstring ReceiveKey = kInitialKey;  // connection thread only
  std::wstring SendKey = kInitialKey;     // main thread only
  // Until the agent has announced a usable name, its lines must come by
  // this time; connection thread only.
  bool Named = false;
  net::TcpConnection::Clock::time_point NameDeadline{};
  // Whose the pupil's "SCSTART" answer and frames are; main thread only.
  // The overview's, from its request until the teacher opens the viewer on
  // the pupil; the viewer waits for its answer while ViewerAsked is set.
  bool OverviewStream = false;
  bool ViewerAsked = false;
};

// Connections that have the teacher's key but have not named themselves.
// Each costs a thread, so a flood of them must not grow the console without
// limit: each may stay silent for kNameWithin, and at most kMaxSilent at
// once; a newcomer beyond that closes the one that has been silent longest,
// so a flood can delay a well-behaved pupil but never keep it out. A real
// agent names itself within milliseconds of getting the key.
class TSilentConnections {
 public:
  static constexpr size_t kMaxSilent = 256;
  static constexpr std::chrono::seconds kNameWithin{30};

  void Add(net::TcpConnection& connection);
  // Named or ended; nothing when it was not here.
  void Remove(net::TcpConnection& connection);

 private:
  std::mutex mutex_;
  std::list<net::TcpConnection*> order_;  // oldest first
  std::unordered_map<net::TcpConnection*, std::list<net::TcpConnection*>::iterator> places_;
};

inline TContextExt* ContextOf(net::TcpConnection* connection) {
  return connection ? static_cast<TContextExt*>(connection->Data) : nullptr;
}

// An agent's text is 8-bit characters of its system's ANSI code page, which
// in one classroom is the console's too, the code page of the roster file;
// the cipher carries those bytes as characters of the same codes. Every
// line crosses between them and the program's UTF-16 text here, each way
// through one function. ASCII is the same in every ANSI code page, so its
// bytes on the wire stay as they were.
std::wstring TextFromAgent(const std::wstring& wireChars);
std::wstring TextForAgent(const std::wstring& text);

// Encrypts "command argument" with the connection's send key and writes it;
// false, without writing, for no connection (an offline computer), and false
// when anything fails. Main thread only.
bool SendCommand(net::TcpConnection* connection, const std::wstring& command, const std::wstring& argument);
