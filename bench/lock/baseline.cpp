// The yardstick of the lock benchmark: a bare program that plays the teacher
// for N simulated pupils over plain blocking sockets (accept, announce its
// key) and, when told, writes each of them the same encrypted "LOGOUT" line
// the console writes, one socket after the other, as fast as it can. No
// window, no roster, no list: what is left is the cost of the writes.
// Usage: bench_lock_baseline PORT N. Prints "accepted N" once every pupil
// is connected and keyed; then for every line "go" on standard input writes
// the lines and prints "written MS"; any other line (or the end) ends it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/tqxh2.h"
#include "teacher/u_protocol.h"

namespace {

bool WriteAll(SOCKET socket, const std::string& data) {
  for (size_t sent = 0; sent < data.size();) {
    const int n = send(socket, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool AskedToGo() {
  char line[64];
  return std::fgets(line, sizeof line, stdin) && std::string(line).rfind("go", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int port = std::atoi(argv[1]), count = std::atoi(argv[2]);
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, SOMAXCONN) != 0) {
    std::printf("error bind\n");
    return 1;
  }
  const std::wstring key = L"BenchKey";
  const std::string announce = CharBytes(EncryptText(PlainLine(L"XHKEY", key), kInitialKey)) + "\r\n";
  std::vector<SOCKET> pupils;
  while (static_cast<int>(pupils.size()) < count) {
    SOCKET pupil = accept(listener, nullptr, nullptr);
    if (pupil == INVALID_SOCKET) continue;
    if (WriteAll(pupil, announce))
      pupils.push_back(pupil);
    else
      closesocket(pupil);
  }
  std::printf("accepted %d\n", count);
  std::fflush(stdout);

  const std::string logout = CharBytes(EncryptText(PlainLine(L"LOGOUT", L""), key)) + "\r\n";
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  while (AskedToGo()) {
    QueryPerformanceCounter(&start);
    for (SOCKET pupil : pupils) WriteAll(pupil, logout);
    QueryPerformanceCounter(&end);
    std::printf("written %.3f\n",
                1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    std::fflush(stdout);
  }
  for (SOCKET pupil : pupils) closesocket(pupil);
  return 0;
}
