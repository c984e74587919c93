#include "net/tcp_server.h"

#include <ws2tcpip.h>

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

}  // namespace

TcpServer::~TcpServer() { Stop(); }

void TcpServer::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    Stop();
    return;
  }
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

void TcpServer::AcceptLoop() {
  for (;;) {
    sockaddr_in peer{};
    int length = sizeof(peer);
    SOCKET accepted = accept(listener_.Handle(), reinterpret_cast<sockaddr*>(&peer), &length);
    if (accepted == INVALID_SOCKET) {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      continue;  // a connection that failed before we took it
    }
    ReapFinished();
    std::lock_guard lock(mutex_);
    if (stopping_) {
      closesocket(accepted);
      return;
    }
    Client& client = clients_.emplace_back();
    client.Connection = std::make_unique<TcpConnection>(accepted, PeerAddress(peer));
    client.Server = this;
    client.Thread = CreateThread(nullptr, kThreadStack, ClientThread, &client, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!client.Thread) clients_.pop_back();  // out of threads: the connection closes with its object
  }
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
  listener_.Close();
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
