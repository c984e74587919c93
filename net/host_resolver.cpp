/*
 * Parses dotted IPv4 text and runs HostResolver's name lookups. Resolve queues a request with its
 * give-up time under the shared mutex. One detached thread running Shared::Run takes the requests
 * in order, looks each one up and calls its callback. That thread holds its own reference to
 * Shared, so the state outlives the resolver, and the destructor only marks it ended and empties
 * the queue. A request past its time is dropped both before its lookup and after it.
 */
#include "net/host_resolver.h"

#include <ws2tcpip.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/socket.h"

namespace net {

bool ParseIPv4(const std::string& text, sockaddr_in& address) {
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  // Winsock is started before inet_pton is used.
  EnsureWinsock();
  return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

namespace {

using Clock = std::chrono::steady_clock;

bool LookUp(const std::string& name, sockaddr_in& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  // Only the first result is used, and the address is copied out before the list is freed.
  address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  return true;
}

}  // namespace

struct HostResolver::Shared {
  struct Request {
    std::string Name;
    Found Report;
    Clock::time_point GiveUpAt;
  };
  std::mutex Mutex;
  std::condition_variable Wake;
  std::deque<Request> Waiting;  // guarded by Mutex
  bool Ended = false;           // likewise

  void Run() {
    for (;;) {
      Request request;
      {
        std::unique_lock lock(Mutex);
        Wake.wait(lock, [this] { return Ended || !Waiting.empty(); });
        if (Ended) return;
        request = std::move(Waiting.front());
        Waiting.pop_front();
      }
      // A request that waited past its time is dropped without a lookup.
      if (Clock::now() > request.GiveUpAt) continue;
      sockaddr_in address{};
      if (!LookUp(request.Name, address)) continue;
      {
        std::lock_guard lock(Mutex);
        // Checked again under the mutex after the lookup, which can take long. A resolver
        // destroyed meanwhile, or a request now late, gets no report.
        if (Ended || Clock::now() > request.GiveUpAt) continue;
      }
      try {
        request.Report(address);
      } catch (...) {
      }
    }
  }
};

HostResolver::HostResolver() : shared_(std::make_shared<Shared>()) {
  try {
    std::thread([shared = shared_] { shared->Run(); }).detach();
  } catch (...) {
    shared_->Ended = true;  // out of threads: names go unanswered, addresses still work
  }
}

HostResolver::~HostResolver() {
  std::lock_guard lock(shared_->Mutex);
  shared_->Ended = true;
  // Clearing the queue drops the callbacks that were never run, so none of them is called after
  // the resolver is gone.
  shared_->Waiting.clear();
  shared_->Wake.notify_all();
}

bool HostResolver::Resolve(const std::string& name, Found found) {
  std::lock_guard lock(shared_->Mutex);
  if (shared_->Ended || shared_->Waiting.size() >= kMaxWaiting) return false;
  shared_->Waiting.push_back({name, std::move(found), Clock::now() + kGiveUpAfter});
  shared_->Wake.notify_one();
  return true;
}

}  // namespace net
