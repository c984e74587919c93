// One accepted TCP connection: buffered line and byte reads for its own
// thread (or for the main thread while its thread waits), line writes from
// the main thread, and a data slot for the program's per-connection state.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace net {

// The peer closed the connection, or it was closed here.
class EConnectionClosed : public std::runtime_error {
 public:
  EConnectionClosed() : std::runtime_error("connection closed") {}
};

// A line longer than we accept, or a peer too slow to finish what it
// started; the connection is closed when these are raised.
class EProtocolViolation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TcpConnection {
 public:
  static constexpr size_t kMaxLineBytes = 16384;
  // A raw block is read while the main thread waits for it, so it must
  // arrive whole within this time: a peer that stops in the middle of one,
  // or only trickles it, is closed, and the reader never waits longer.
  static constexpr int kBlockTimeoutMs = 5000;
  // A peer that stops reading must not block the sender for ever either.
  static constexpr int kSendTimeoutMs = 5000;
  static constexpr int kReceiveBufferBytes = 1024 * 1024;

  explicit TcpConnection(SOCKET socket, std::string peerIp);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  using Clock = std::chrono::steady_clock;

  // Bytes up to the next LF, without it and without a CR just before it.
  // With a deadline, a line not whole by then closes the connection and
  // raises EProtocolViolation.
  std::string ReadLine(const Clock::time_point* deadline = nullptr);
  // Exactly count bytes into buffer; a null buffer discards them.
  void ReadBytes(char* buffer, size_t count);
  // The line and CR LF, whole; raises EConnectionClosed when it cannot.
  void WriteLine(const std::string& line);

  // Ends the connection from any thread: a read waiting in another thread
  // returns at once, and the socket is closed as soon as no thread uses it
  // (at once when none does). A closed handle's value is given to the next
  // socket made, so it is never closed under a thread that may still use it.
  void Disconnect();
  bool Connected() const { return !closed_; }
  const std::string& PeerIp() const { return peerIp_; }

  void* Data = nullptr;  // the program's per-connection state

 private:
  // Holds the socket open while one operation uses it; raises
  // EConnectionClosed when the connection has ended.
  class Use {
   public:
    explicit Use(TcpConnection& connection);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TcpConnection& connection_;
  };

  // More bytes into the buffer; raises when none come (before the deadline, if any).
  size_t Fill(const Clock::time_point* deadline);
  // Bytes into the parts in order, at least one; raises like Fill.
  size_t Receive(WSABUF* parts, DWORD partCount, const Clock::time_point* deadline);
  // Waits for the receive under way to end, Disconnect or the deadline;
  // true when it ended by itself.
  bool AwaitReceive(OVERLAPPED& overlapped, const Clock::time_point* deadline);
  void CloseSocket();  // with mutex_ held

  SOCKET socket_;
  std::string peerIp_;
  std::atomic<bool> closed_{false};
  std::mutex mutex_;  // guards users_ and the closing of socket_
  int users_ = 0;
  HANDLE received_;  // a receive has ended (auto-reset)
  HANDLE ended_;     // Disconnect was called (stays set)
  char buffer_[8192];
  size_t start_ = 0, end_ = 0;
};

}  // namespace net
