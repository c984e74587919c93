// The start-up benchmark's yardstick: the least a Win32 program can do to
// reach the same point as the teacher console -- a window on screen and a
// listening TCP port. Under Wine most of a program's start-up is the loader
// and the first window, not our own code, so the console's start-up figure
// only means something next to this one measured in the same run.
//
// Usage: bench_baseline.exe [port]   (default 55000)

#include <winsock2.h>
#include <windows.h>

#include <cwchar>

namespace {

LRESULT CALLBACK BaselineWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

// Same socket options as the console's classroom port, so both pay the same.
SOCKET Listen(unsigned short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(s, SOMAXCONN) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdLine, int show)
{
    unsigned long port = 55000;
    if (cmdLine && *cmdLine) {
        wchar_t* end = nullptr;
        port = std::wcstoul(cmdLine, &end, 10);
        if (end == cmdLine || port == 0 || port > 65535)
            return 2;
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = BaselineWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"VelmoraBenchBaseline";
    if (!RegisterClassW(&wc))
        return 1;
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Velmora start-up baseline", WS_OVERLAPPEDWINDOW,
                               CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    if (!wnd)
        return 1;
    ShowWindow(wnd, show);
    UpdateWindow(wnd);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return 1;
    SOCKET listener = Listen(static_cast<unsigned short>(port));
    if (listener == INVALID_SOCKET) {
        WSACleanup();
        return 1;
    }

    // Connections are never accepted: the benchmark only needs the handshake,
    // which the stack completes from the backlog on its own.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    closesocket(listener);
    WSACleanup();
    return static_cast<int>(msg.wParam);
}
