// The listening sockets against real Winsock under Wine.
#include <gtest/gtest.h>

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

}  // namespace
