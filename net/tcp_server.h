// The TCP server of the teacher console: listens on one port on every local
// IPv4 address and serves each connection on a thread of its own, running
// the connect handler once, the execute handler again and again while the
// connection is open, and the disconnect handler at the end.
#pragma once
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "net/socket.h"
#include "net/tcp_connection.h"

namespace net {

class TcpServer {
 public:
  ~TcpServer();

  std::uint16_t Port = 0;

  // Called on the connection's thread.
  std::function<void(TcpConnection&)> OnConnect;
  std::function<void(TcpConnection&)> OnExecute;
  std::function<void(TcpConnection&)> OnDisconnect;
  // A handler raised; the connection goes on while it is open.
  std::function<void(TcpConnection&, const std::exception&)> OnException;

  // Connections whose connect handler is still running, at most: more wait
  // in the system's queue until one has started. A flood then costs a
  // bounded number of threads however fast it comes.
  static constexpr size_t kMaxStarting = 256;

  bool Active() const { return listener_.Valid(); }
  // Activating binds and listens, raising ESocketError when it cannot.
  // Deactivating stops accepting, closes every connection and waits for
  // every connection thread to end.
  void SetActive(bool active);

  size_t ConnectionCount();

 private:
  struct Client {
    std::unique_ptr<TcpConnection> Connection;
    HANDLE Thread = nullptr;
    TcpServer* Server = nullptr;
    bool Finished = false;  // guarded by the server's mutex
  };

  static DWORD WINAPI AcceptThread(void* server);
  static DWORD WINAPI ClientThread(void* client);
  void AcceptLoop();
  void AddClient(SOCKET accepted, const sockaddr_in& peer);
  // Waits while kMaxStarting connections are starting; false once stopping.
  bool AwaitRoomToStart();
  void Serve(Client& client);
  void ReapFinished();
  void Stop();

  Socket listener_;
  HANDLE acceptThread_ = nullptr;
  HANDLE stop_ = nullptr;     // set by Stop; wakes the accept thread
  HANDLE started_ = nullptr;  // a connect handler has returned
  size_t starting_ = 0;       // guarded by mutex_
  std::mutex mutex_;
  std::list<Client> clients_;
  bool stopping_ = false;
};

}  // namespace net
