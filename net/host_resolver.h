// Host addresses for the console's answers: dotted IPv4 text read without
// any lookup, and names looked up on a thread of their own, so that no
// caller waits for a resolver that may answer late or never.
#pragma once
#include <winsock2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace net {

// An IPv4 address written as four decimal numbers; false for anything else.
bool ParseIPv4(const std::string& text, sockaddr_in& address);

// Looks names up one after the other on its own thread. At most kMaxWaiting
// names wait; a name still waiting kGiveUpAfter after it was asked for is
// dropped, and so is an answer that comes later than that. A lookup cannot
// be cut short, so the thread is not waited for when the resolver goes: it
// ends after its lookup, and reports nothing more.
class HostResolver {
 public:
  using Found = std::function<void(const sockaddr_in& address)>;
  static constexpr size_t kMaxWaiting = 32;
  static constexpr std::chrono::seconds kGiveUpAfter{5};

  HostResolver();
  ~HostResolver();
  HostResolver(const HostResolver&) = delete;
  HostResolver& operator=(const HostResolver&) = delete;

  // found is called on the resolver's thread once the name has an address;
  // false, with nothing asked, when too many names wait.
  bool Resolve(const std::string& name, Found found);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace net
