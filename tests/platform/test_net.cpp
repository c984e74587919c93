// The listening sockets against real Winsock under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/host_resolver.h"
#include "net/tcp_server.h"
#include "net/udp_server.h"

namespace {

// Each case uses its own port, so cases may run side by side.
constexpr std::uint16_t kBasePort = 56310;

bool Connects(std::uint16_t port) {
  net::Socket client = net::Socket::Open(SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return connect(client.Handle(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

// Port is set before SetActive(true) opens the listener; the last check shows that
// SetActive(false) really stops listening, not just clears Active().
TEST(TcpServer, ListensWhileActive) {
  net::TcpServer server;
  server.Port = kBasePort;
  server.SetActive(true);
  EXPECT_TRUE(server.Active());
  EXPECT_TRUE(Connects(kBasePort));
  server.SetActive(false);
  EXPECT_FALSE(server.Active());
  EXPECT_FALSE(Connects(kBasePort));
}

// FAIL() is reached only if the second SetActive returns normally; the bind error must carry both
// the string id and its text, and leave the second server inactive.
TEST(TcpServer, TakenPortRaisesTheBindErrorAndStaysInactive) {
  net::TcpServer first, second;
  first.Port = second.Port = kBasePort + 1;
  first.SetActive(true);
  try {
    second.SetActive(true);
    FAIL() << "a second server could listen on the same port";
  } catch (const net::ESocketError& error) {
    EXPECT_EQ(error.StringId, net::kStrCouldNotBind);
    EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
  }
  EXPECT_FALSE(second.Active());
}

TEST(UdpServer, TakenPortRaisesTheBindError) {
  net::UdpServer first, second;
  first.Port = second.Port = kBasePort + 2;
  first.SetActive(true);
  EXPECT_THROW(second.SetActive(true), net::ESocketError);
  EXPECT_FALSE(second.Active());
  first.SetActive(false);
  EXPECT_NO_THROW(second.SetActive(true));
}

// The two ends of a loopback connection: the accepted one, as the server
// would hand it to a connection, and the peer's.
struct SocketPair {
  // Raw handle from accept; INVALID_SOCKET when the setup failed, which each case asserts against
  // before use.
  SOCKET Accepted = INVALID_SOCKET;
  net::Socket Peer;
};

// The listener allows a backlog of one, so the peer's connect completes before accept is called,
// all on this one thread.
SocketPair Connected(std::uint16_t port) {
  net::Socket listener = net::Socket::Open(SOCK_STREAM, IPPROTO_TCP);
  listener.BindExclusive(port);
  listen(listener.Handle(), 1);
  SocketPair pair{INVALID_SOCKET, net::Socket::Open(SOCK_STREAM, IPPROTO_TCP)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  connect(pair.Peer.Handle(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  pair.Accepted = accept(listener.Handle(), nullptr, nullptr);
  return pair;
}

// getsockopt with SO_TYPE succeeds only on a handle that still names an open socket, so it tells a
// closed handle from an open one without touching its data.
bool IsOpenSocket(SOCKET handle) {
  int type = 0, size = sizeof(type);
  return getsockopt(handle, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}

// Handle values are reused at once: a handle closed while another thread
// is about to use it, or still uses it, lets that thread reach whatever
// socket gets the value next, another pupil's.
TEST(TcpConnection, KeepsItsHandleUntilAWriterInAnotherThreadHasLeft) {
  SocketPair pair = Connected(kBasePort + 3);
  ASSERT_NE(pair.Accepted, INVALID_SOCKET);
  net::TcpConnection connection(pair.Accepted, "127.0.0.1");
  // The peer reads nothing, so the writer soon waits in a send.
  std::atomic<bool> writing{true};
  // Writes 60000-byte lines until the connection reports closed; with the peer not reading, the
  // buffers fill and a send blocks.
  std::thread writer([&] {
    try {
      for (;;) connection.WriteLine(std::string(60000, 'A'));
    } catch (const net::EConnectionClosed&) {
    }
    writing = false;
  });
  Sleep(1000);
  ASSERT_TRUE(writing);
  connection.Disconnect();
  EXPECT_FALSE(connection.Connected());
  // Disconnect marks the connection closed at once, yet the handle must stay open while the writer
  // is inside it.
  EXPECT_TRUE(IsOpenSocket(pair.Accepted)) << "closed under a writer";
  net::Socket next = net::Socket::Open(SOCK_STREAM, IPPROTO_TCP);
  // A new socket getting a different value shows the old handle value has not been freed for
  // reuse.
  EXPECT_NE(next.Handle(), pair.Accepted);
  pair.Peer.Close();  // the send fails, the writer leaves
  writer.join();
  EXPECT_FALSE(IsOpenSocket(pair.Accepted)) << "still open after the writer left";
}

TEST(TcpConnection, DisconnectWakesAReaderInAnotherThreadAndThenCloses) {
  SocketPair pair = Connected(kBasePort + 4);
  ASSERT_NE(pair.Accepted, INVALID_SOCKET);
  net::TcpConnection connection(pair.Accepted, "127.0.0.1");
  std::atomic<bool> closedRaised{false};
  std::thread reader([&] {
    try {
      connection.ReadLine();
    } catch (const net::EConnectionClosed&) {
      closedRaised = true;
    }
  });
  Sleep(300);
  const DWORD began = GetTickCount();
  connection.Disconnect();
  reader.join();
  // Unsigned tick subtraction stays right across a counter wrap; two seconds bounds how long
  // Disconnect may take to wake the blocked ReadLine.
  EXPECT_LT(GetTickCount() - began, 2000u);
  EXPECT_TRUE(closedRaised);
  EXPECT_FALSE(IsOpenSocket(pair.Accepted));
  EXPECT_THROW(connection.WriteLine("ECHO"), net::EConnectionClosed);
}

TEST(TcpConnection, AReadPastItsDeadlineClosesTheConnection) {
  SocketPair pair = Connected(kBasePort + 5);
  ASSERT_NE(pair.Accepted, INVALID_SOCKET);
  net::TcpConnection connection(pair.Accepted, "127.0.0.1");
  // Two of the four requested bytes arrive, so ReadBytes waits for the rest until its deadline.
  send(pair.Peer.Handle(), "AB", 2, 0);
  char block[4];
  const DWORD began = GetTickCount();
  EXPECT_THROW(connection.ReadBytes(block, sizeof(block)), net::EProtocolViolation);
  const DWORD took = GetTickCount() - began;
  // The 100 ms margin allows for tick granularity; the upper bound allows 2 s of slack past
  // kBlockTimeoutMs.
  EXPECT_GE(took, static_cast<DWORD>(net::TcpConnection::kBlockTimeoutMs - 100));
  EXPECT_LT(took, static_cast<DWORD>(net::TcpConnection::kBlockTimeoutMs + 2000));
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(IsOpenSocket(pair.Accepted));
}

// The cases expect ParseIPv4 to accept four dotted decimal parts up to 255 and to return false for
// three parts, a part of 256, host names, an empty string and a leading space, without looking a
// name up.
TEST(HostResolver, ReadsOnlyDottedAddressesWithoutALookup) {
  const struct {
    const char* Text;
    bool Address;
  } cases[] = {{"10.213.7.2", true},    {"255.255.255.255", true}, {"0.0.0.0", true},          {"10.213.7", false},
               {"10.213.7.256", false}, {"localhost", false},      {"pupil-1.example", false}, {"", false},
               {" 10.0.0.1", false}};
  for (const auto& c : cases) {
    sockaddr_in address{};
    EXPECT_EQ(net::ParseIPv4(c.Text, address), c.Address) << c.Text;
  }
  sockaddr_in address{};
  ASSERT_TRUE(net::ParseIPv4("10.213.7.2", address));
  EXPECT_EQ(address.sin_family, AF_INET);
  // ntohl turns the stored network order back into host order, where the first dotted part is the
  // top byte.
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x0AD50702u);
}

TEST(HostResolver, LooksNamesUpOnItsOwnThread) {
  net::HostResolver resolver;
  HANDLE found = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> thread{0};
  std::atomic<unsigned long> address{0};
  // Resolve returns true once the lookup is under way; the callback may run later on another
  // thread, hence the atomics and the event.
  ASSERT_TRUE(resolver.Resolve("localhost", [&](const sockaddr_in& at) {
    thread = GetCurrentThreadId();
    address = ntohl(at.sin_addr.s_addr);
    SetEvent(found);
  }));
  ASSERT_EQ(WaitForSingleObject(found, 10000), WAIT_OBJECT_0);
  EXPECT_NE(thread, GetCurrentThreadId());
  // Only the top byte is checked, so any 127.x.x.x loopback address passes.
  EXPECT_EQ(address >> 24, 127u);
  CloseHandle(found);
}

}  // namespace
