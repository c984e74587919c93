// The start-up benchmarks' stopwatch, run inside the Wine prefix: it creates
// the program itself, so the clock starts where the Windows process is
// created. A clock started outside, before `wine` and the scripts around it,
// would also count their start (a shell, the prefix checks, Wine's loader
// script), which the program under test has no part in.
//
// The clock stops once the program has done both things a start-up is for:
// a visible top-level window of the given class owned by the new process,
// and a listening TCP port (127.0.0.1:PORT accepts a connection). Neither
// can be waited for (Wine tells a WinEvent hook of a window's creation, not
// of its showing), so both are polled. Every poll costs the wineserver
// requests, which the program under test then waits behind: a window lookup
// one or two, a connection attempt several. So the window is looked for
// every millisecond, the port tried only every tenth time until the window
// is shown and every time after it. Whichever comes last (what stops the
// clock) is seen within about a millisecond; a port that listens before the
// window shows is seen within about ten.
//
// Usage: bench_launch CLASS PORT PROGRAM [ARGUMENT]
// One line each way on standard output and input:
//   "waiting"  then a line is read; the process is created when it arrives
//   "ready pid=P window_ms=W listening_ms=L"   P: the new process's Windows id
//   then a line is read; the program is ended and waited for; "ended".
//   "failed REASON" instead when the program ends early or does not get there
//   within 30 s, or cannot be started.
#include <winsock2.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr double kGiveUpMs = 30000.0;

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

bool ReadLine() {
  char line[64];
  return std::fgets(line, sizeof line, stdin) != nullptr;
}

class Stopwatch {
 public:
  Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  double ElapsedMs() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_, start_;
};

bool ShowsWindow(const wchar_t* windowClass, DWORD processId) {
  for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
       window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId && IsWindowVisible(window)) return true;
  }
  return false;
}

// From 127.0.0.2: a connection from 127.0.0.1 to a port in the ephemeral
// range can now and then be given that very port as its source and connect
// to itself, which would look like a listener.
bool Accepts(unsigned short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000002);
  bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  const bool accepted = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  closesocket(s);
  return accepted;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || argc > 5) {
    Say("failed usage: bench_launch CLASS PORT PROGRAM [ARGUMENT]");
    return 2;
  }
  const wchar_t* windowClass = argv[1];
  const unsigned long port = std::wcstoul(argv[2], nullptr, 10);
  if (port == 0 || port > 65535) {
    Say("failed bad port");
    return 2;
  }
  std::wstring commandLine = L"\"" + std::wstring(argv[3]) + L"\"";
  if (argc == 5) commandLine += L" " + std::wstring(argv[4]);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    Say("failed WSAStartup");
    return 1;
  }

  Say("waiting");
  if (!ReadLine()) return 1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const Stopwatch clock;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    Say("failed CreateProcess error %lu", GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);

  double windowMs = -1, listeningMs = -1;
  const char* failure = nullptr;
  for (unsigned poll = 0;; ++poll) {
    if (windowMs < 0 && ShowsWindow(windowClass, process.dwProcessId)) windowMs = clock.ElapsedMs();
    if (listeningMs < 0 && (windowMs >= 0 || poll % 10 == 0) && Accepts(static_cast<unsigned short>(port)))
      listeningMs = clock.ElapsedMs();
    if (windowMs >= 0 && listeningMs >= 0) break;
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
      failure = "the program ended before it was ready";
      break;
    }
    if (clock.ElapsedMs() > kGiveUpMs) {
      failure = "the program was not ready within 30 s";
      break;
    }
  }
  if (failure)
    Say("failed %s (window %s, listening %s)", failure, windowMs >= 0 ? "shown" : "not shown",
        listeningMs >= 0 ? "yes" : "no");
  else
    Say("ready pid=%lu window_ms=%.3f listening_ms=%.3f", process.dwProcessId, windowMs, listeningMs);

  if (!failure) ReadLine();
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  Say("ended");
  WSACleanup();
  return failure ? 1 : 0;
}
