#include "net/tcp_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <vector>

namespace net {

namespace {

// Connection threads only read lines and hand work over; a small stack
// keeps two thousand of them cheap.
constexpr SIZE_T kThreadStack = 256 * 1024;

std::string PeerAddress(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return text;
}

// 1, 2, 4 ... ms between failed accepts, at most kMaxAcceptBackOffMs: a
// single failure costs nothing noticeable, a lasting one little CPU.
constexpr DWORD kMaxAcceptBackOffMs = 200;
DWORD NextAcceptBackOff(DWORD previous) { return previous == 0 ? 1 : std::min(previous * 2, kMaxAcceptBackOffMs); }

void SetBlocking(SOCKET socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
}

}  // namespace

TcpServer::~TcpServer() {
  Stop();
  for (HANDLE event : {stop_, started_})
    if (event) CloseHandle(event);
}

void TcpServer::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    Stop();
    return;
  }
  if (!stop_) stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!started_) started_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!stop_ || !started_) throw ESocketError(kStrSocketError, "Socket error", static_cast<int>(GetLastError()));
  ResetEvent(stop_);
  Socket listener = Socket::Open(SOCK_STREAM, IPPROTO_TCP);
  listener.BindExclusive(Port);
  if (listen(listener.Handle(), SOMAXCONN) == SOCKET_ERROR)
    throw ESocketError(kStrSocketError, "Socket error", WSAGetLastError());
  listener_ = std::move(listener);
  stopping_ = false;
  acceptThread_ = CreateThread(nullptr, kThreadStack, AcceptThread, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!acceptThread_) {
    listener_.Close();
    throw ESocketError(kStrSocketError, "Socket error", static_cast<int>(GetLastError()));
  }
}

size_t TcpServer::ConnectionCount() {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const Client& client : clients_) count += client.Finished ? 0 : 1;
  return count;
}

DWORD WINAPI TcpServer::AcceptThread(void* server) {
  static_cast<TcpServer*>(server)->AcceptLoop();
  return 0;
}

// The accept thread waits in accept. When an accept fails (a system out of
// handles fails every one until some are free), asking again at once would
// spin, and a blocking accept that failed may not wake again for the
// connection still waiting: so until one is taken the listener does not
// block, and each try follows a pause a little longer than the last.
// (Waiting in select or on the listener's event instead leaves sockets
// open under Wine when the console is killed.)
void TcpServer::AcceptLoop() {
  const SOCKET listener = listener_.Handle();
  DWORD backOff = 0;  // while accepts fail
  for (;;) {
    if (!AwaitRoomToStart()) return;
    sockaddr_in peer{};
    int length = sizeof(peer);
    const SOCKET accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    const int error = accepted == INVALID_SOCKET ? WSAGetLastError() : 0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        if (accepted != INVALID_SOCKET) closesocket(accepted);
        return;
      }
    }
    if (accepted == INVALID_SOCKET && error != WSAEWOULDBLOCK) {
      SetBlocking(listener, false);
      backOff = NextAcceptBackOff(backOff);
      WaitForSingleObject(stop_, backOff);
      continue;
    }
    const bool polled = backOff != 0;
    if (polled) {
      // Taken, or none waits any more: wait in accept again.
      SetBlocking(listener, true);
      backOff = 0;
    }
    if (accepted == INVALID_SOCKET) continue;
    if (polled) SetBlocking(accepted, true);  // it inherits the mode of the listener that did not block
    AddClient(accepted, peer);
  }
}

bool TcpServer::AwaitRoomToStart() {
  const HANDLE events[2] = {stop_, started_};
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      if (starting_ < kMaxStarting) return true;
    }
    WaitForMultipleObjects(2, events, FALSE, 1000);
  }
}

// A thread of its own for the connection; without one the connection closes.
void TcpServer::AddClient(SOCKET accepted, const sockaddr_in& peer) {
  ReapFinished();
  std::lock_guard lock(mutex_);
  Client& client = clients_.emplace_back();
  client.Connection = std::make_unique<TcpConnection>(accepted, PeerAddress(peer));
  client.Server = this;
  client.Thread =
      CreateThread(nullptr, kThreadStack, ClientThread, &client, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (client.Thread)
    ++starting_;
  else
    clients_.pop_back();
}

DWORD WINAPI TcpServer::ClientThread(void* data) {
  auto& client = *static_cast<Client*>(data);
  client.Server->Serve(client);
  return 0;
}

void TcpServer::Serve(Client& client) {
  TcpConnection& connection = *client.Connection;
  auto guarded = [&](const std::function<void(TcpConnection&)>& handler) {
    if (!handler) return;
    try {
      handler(connection);
    } catch (const std::exception& error) {
      if (OnException) {
        try {
          OnException(connection, error);
        } catch (...) {
        }
      }
    } catch (...) {
    }
  };
  guarded(OnConnect);
  {
    std::lock_guard lock(mutex_);
    --starting_;
  }
  SetEvent(started_);
  while (connection.Connected()) guarded(OnExecute);
  guarded(OnDisconnect);
  std::lock_guard lock(mutex_);
  client.Finished = true;
}

// Threads that have ended are joined as new connections arrive, so a
// long-running console does not collect them.
void TcpServer::ReapFinished() {
  std::vector<HANDLE> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (it->Finished) {
        ended.push_back(it->Thread);
        it = clients_.erase(it);  // the thread only touches its Client before Finished
      } else {
        ++it;
      }
    }
  }
  for (HANDLE thread : ended) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

void TcpServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (stop_) SetEvent(stop_);
  listener_.Close();  // wakes the accept thread's accept
  if (acceptThread_) {
    WaitForSingleObject(acceptThread_, INFINITE);
    CloseHandle(acceptThread_);
    acceptThread_ = nullptr;
  }
  std::vector<HANDLE> threads;
  {
    std::lock_guard lock(mutex_);
    for (Client& client : clients_) {
      client.Connection->Disconnect();
      threads.push_back(client.Thread);
    }
  }
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  std::lock_guard lock(mutex_);
  clients_.clear();
}

}  // namespace net
