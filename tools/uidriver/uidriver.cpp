// uidriver: presses what a teacher presses and reads what the windows show,
// for the functional tests. One process serves a whole test: it reads one
// command per line on stdin and answers each with exactly one line on stdout,
// "ok ..." or "error <reason>", flushed at once so the driving script never
// waits on a buffer. Window handles travel as hexadecimal numbers; texts
// travel as double-quoted UTF-8 with \" \\ \n \r \t (and \xNN) escapes, in
// both directions.
//
// Everything here works across processes under Wine as well as on Windows:
// window enumeration, window properties, global atoms, WM_GETTEXT (which the
// system marshals), and posted input. Input is posted, never sent, so a
// click that opens a modal dialog cannot block the driver; reads use
// SendMessageTimeout so a hung target cannot hang the test either.
//
// Commands (H is a window handle; <...> optional):
//   wait CLASS MS <TITLE>   find CLASS <TITLE>   windows CLASS
//   shown (every visible top-level window: H "class" for each)
//   named H NAME            tree H               dialog MS
//   text H   rect H   client H   clientscreen H   style H
//   dpi H (the DPI the window reports)
//   dpichange H DPI LEFT TOP RIGHT BOTTOM (tells a top-level window it is now
//               on a screen of that DPI, with the bounds Windows would
//               suggest: Wine has one screen, so a move between two is sent)
//   textsize H <WRAP> (the pixels its text needs in its font: W H
//               font|default; measured inside the window's process, see
//               text_size.h; wrapped at word breaks within WRAP pixels,
//               where a longer word makes W wider than WRAP)
//   visible H   enabled H   class H   move H LEFT TOP
//   checked H (a check box or radio button: 1 when checked)
//   parent H   owner H   pid H   topmost H   placement H   focus H
//   click H   command H ID   key H VK <ctrl> <alt> <shift>
//   settext H TEXT   close H   press H BUTTON-TEXT   quit
//   list H (a list box: focused index, then each item's "text" and item data)
//   listclick H INDEX check|line (a click on the item's check box or its text)
//
// Popup menus need no commands of their own: the open one is the window of
// class #32768 (`wait #32768 MS`, `rect H`), and `key H` with Down, Enter
// and Esc walks it, picks an item and closes it. Its items cannot be read
// from another process under Wine (a menu lives in its own process there);
// tests check what an item does instead.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tools/uidriver/text_size.h"

namespace {

constexpr DWORD PollMs = 20;
constexpr UINT ReadTimeoutMs = 5000;
constexpr DWORD CloseWaitMs = 5000;

struct Failure {
  std::string Reason;
};

[[noreturn]] void Fail(std::string reason) { throw Failure{std::move(reason)}; }

// ---- text conversion and quoting -------------------------------------------

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Quote(const std::wstring& text) {
  std::string out = "\"";
  for (char c : ToUtf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Splits a command line into words: bare words end at white space, quoted
// words use the same escapes as the replies.
std::vector<std::wstring> SplitWords(const std::string& line) {
  std::vector<std::wstring> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word += c;
          continue;
        }
        if (i >= line.size()) Fail("bad-quoting");
        char e = line[i++];
        switch (e) {
          case 'n': word += '\n'; break;
          case 'r': word += '\r'; break;
          case 't': word += '\t'; break;
          case 'x':
            if (i + 2 > line.size()) Fail("bad-quoting");
            word += static_cast<char>(std::strtoul(line.substr(i, 2).c_str(), nullptr, 16));
            i += 2;
            break;
          default: word += e;
        }
      }
      if (!closed) Fail("bad-quoting");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(FromUtf8(word));
  }
  return words;
}

std::string Hex(HWND hwnd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return buf;
}

unsigned long long ParseNumber(const std::wstring& word, int base, const char* what) {
  wchar_t* end = nullptr;
  unsigned long long value = std::wcstoull(word.c_str(), &end, base);
  if (word.empty() || *end != L'\0') Fail(std::string("bad-") + what);
  return value;
}

HWND ParseHwnd(const std::wstring& word) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(ParseNumber(word, 16, "hwnd")));
  if (!IsWindow(hwnd)) Fail("no-window");
  return hwnd;
}

// ---- reading windows ---------------------------------------------------------

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[256] = L"";
  GetClassNameW(hwnd, buf, 256);
  return buf;
}

// A message whose answer is a plain number, sent without risking a hang.
// Wine fails some messages from another process without setting an error
// (WM_GETFONT, answered 0 even by a button that has a font); only a failure
// with an error (a timeout, a window gone) is taken as one.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SetLastError(ERROR_SUCCESS);
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, ReadTimeoutMs, &result) &&
      GetLastError() != ERROR_SUCCESS)
    Fail("hung");
  return static_cast<LRESULT>(result);
}

// The suggested bounds travel by pointer, which the system does not carry
// across processes for this message: they are written into the window's
// own process, and freed once the window has answered.
std::string DpiChange(HWND hwnd, int dpi, const RECT& suggested) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) Fail("cannot-open-process");
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  const bool written = remote && WriteProcessMemory(process, remote, &suggested, sizeof(RECT), nullptr);
  DWORD_PTR result = 0;
  const bool answered =
      written && SendMessageTimeoutW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                     SMTO_ABORTIFHUNG, ReadTimeoutMs, &result);
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  if (!written) Fail("cannot-write");
  if (!answered) Fail("hung");
  return "";
}

// WM_GETTEXT rather than GetWindowText: for a window of another process the
// latter returns the caption stored at creation, not what an edit shows now.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, ReadTimeoutMs, &length)) Fail("hung");
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           ReadTimeoutMs, &copied))
    Fail("hung");
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// Our window framework tags each control with the property "VelmoraName",
// a global atom holding the control's name; global atoms and window
// properties both live outside the owning process, so this reads them from
// here.
std::wstring NameOf(HWND hwnd) {
  auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(GetPropW(hwnd, L"VelmoraName")));
  if (atom == 0) return {};
  wchar_t buf[256] = L"";
  UINT n = GlobalGetAtomNameW(atom, buf, 256);
  return std::wstring(buf, n);
}

// The text a user reads on a button: "&Yes" shows as "Yes", "&&" as "&".
std::wstring WithoutMnemonic(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Top-level windows of a class on our desktop, in z-order, of any process.
std::vector<HWND> TopLevels(const std::wstring& className, const std::optional<std::wstring>& title, bool visibleOnly) {
  struct Query {
    const std::wstring* ClassName;
    const std::optional<std::wstring>* Title;
    bool VisibleOnly;
    std::vector<HWND> Found;
  } query{&className, &title, visibleOnly, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM param) {
        auto* q = reinterpret_cast<Query*>(param);
        if (q->VisibleOnly && !IsWindowVisible(hwnd)) return TRUE;
        if (lstrcmpiW(ClassOf(hwnd).c_str(), q->ClassName->c_str()) != 0) return TRUE;
        // A top-level caption is kept outside its process, so reading it
        // cannot block on a program that is busy or hung.
        if (*q->Title) {
          wchar_t title[512] = L"";
          GetWindowTextW(hwnd, title, 512);
          if (title != **q->Title) return TRUE;
        }
        q->Found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.Found;
}

// The DPI a window reports: GetDpiForWindow where Windows has it (10 1607
// on; looked up, since Windows 7 lacks it), else the DPI of the window's
// device context.
UINT DpiOf(HWND hwnd) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow)
    if (UINT dpi = getDpiForWindow(hwnd)) return dpi;
  HDC dc = GetDC(hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(hwnd, dc);
  return static_cast<UINT>(dpi);
}

// The library whose hook measures texts, beside this program; null when it
// cannot be loaded.
HMODULE MeasureHookLibrary() {
  static const HMODULE library = [] {
    wchar_t path[MAX_PATH] = L"";
    const std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return LoadLibraryW((program.substr(0, program.find_last_of(L"\\/") + 1) + L"measure_hook.dll").c_str());
  }();
  return library;
}

// "WIDTH HEIGHT font", measured by the window's own process in the font it
// reports; "... default" for a window that reports none, measured in the
// default GUI font instead (text_size.h).
std::string TextSize(HWND hwnd, int wrapWidth) {
  HMODULE library = MeasureHookLibrary();
  const auto hook = library ? reinterpret_cast<HOOKPROC>(
                                  reinterpret_cast<void*>(GetProcAddress(library, textsize::kHookName)))
                            : nullptr;
  if (!hook) Fail("no-measure-hook");
  // Hooked only while asking: the hook runs for every message the thread
  // is sent.
  const std::unique_ptr<std::remove_pointer_t<HHOOK>, decltype(&UnhookWindowsHookEx)> hooked(
      SetWindowsHookExW(WH_CALLWNDPROC, hook, library, GetWindowThreadProcessId(hwnd, nullptr)), &UnhookWindowsHookEx);
  if (!hooked) Fail("cannot-hook");
  const auto size =
      textsize::Decode(Ask(hwnd, RegisterWindowMessageW(textsize::kRequest), static_cast<WPARAM>(wrapWidth), 0));
  if (!size) Fail("not-measured");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld %ld %s", size->Width, size->Height, size->OwnFont ? "font" : "default");
  return buf;
}

template <typename Probe>
HWND WaitFor(DWORD timeoutMs, Probe probe) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND hwnd = probe()) return hwnd;
    if (GetTickCount() - start >= timeoutMs) Fail("timeout");
    Sleep(PollMs);
  }
}

// A click is refused where a user could not click: on a hidden window or
// one that is (or sits inside) a disabled window, as under a modal dialog.
void RequireClickable(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) Fail("not-visible");
  for (HWND w = hwnd; w; w = (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
    if (!IsWindowEnabled(w)) Fail("disabled");
}

std::string DescribeDialog(HWND dialog) {
  std::wstring message;
  if (HWND label = GetDlgItem(dialog, 0xFFFF)) message = TextOf(label);
  std::string buttons;
  for (HWND child : Descendants(dialog)) {
    if (lstrcmpiW(ClassOf(child).c_str(), L"Button") != 0 || !IsWindowVisible(child)) continue;
    if (!buttons.empty()) buttons += ',';
    buttons += Quote(WithoutMnemonic(TextOf(child)));
  }
  return Hex(dialog) + " caption=" + Quote(TextOf(dialog)) + " text=" + Quote(message) + " buttons=" + buttons;
}

// The window that receives the keyboard when this one is active: the focus
// of its thread when that lies inside it, else the window itself.
HWND KeyboardTarget(HWND hwnd) {
  if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) return hwnd;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) && info.hwndFocus &&
      (info.hwndFocus == hwnd || IsChild(hwnd, info.hwndFocus)))
    return info.hwndFocus;
  return hwnd;
}

LPARAM KeyParam(UINT vk, bool up, bool alt) {
  LPARAM flags = 1 | (static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
  if (alt) flags |= LPARAM(1) << 29;
  if (up) flags |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  return flags;
}

// Modifiers. A posted key does not change the key state that GetKeyState
// and TranslateAccelerator read (only real input does), so for a key with
// modifiers the driver joins the target thread's input state and sets the
// modifiers there. They stay held after the reply, while the test waits for
// the key's effect, and go up before the driver's next input command (or at
// exit). Reads leave them alone, so "press Ctrl+K, then poll a label" cannot
// race the target's message loop.
struct HeldModifiers {
  DWORD Thread = 0;
  HWND Target = nullptr;
} Held;

void SetModifiers(bool ctrl, bool alt, bool shift) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  auto set = [&](std::initializer_list<int> keys, bool down) {
    for (int k : keys) state[k] = down ? static_cast<BYTE>(state[k] | 0x80) : static_cast<BYTE>(state[k] & ~0x80);
  };
  set({VK_CONTROL, VK_LCONTROL}, ctrl);
  set({VK_MENU, VK_LMENU}, alt);
  set({VK_SHIFT, VK_LSHIFT}, shift);
  SetKeyboardState(state);
}

void ReleaseModifiers() {
  if (!Held.Thread) return;
  // Let the target's loop take what was posted before the keys go up: each
  // round trip returns only once the target is back in its message loop.
  for (int round = 0; round < 3 && IsWindow(Held.Target); ++round) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(Held.Target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ReadTimeoutMs, &ignored);
    Sleep(PollMs);
  }
  SetModifiers(false, false, false);
  AttachThreadInput(GetCurrentThreadId(), Held.Thread, FALSE);
  Held = {};
}

void HoldModifiers(HWND target, bool ctrl, bool alt, bool shift) {
  DWORD thread = GetWindowThreadProcessId(target, nullptr);
  if (!AttachThreadInput(GetCurrentThreadId(), thread, TRUE)) Fail("cannot-attach-input");
  Held = {thread, target};
  SetModifiers(ctrl, alt, shift);
}

// Alt without Ctrl makes the key a WM_SYS one, as Windows does.
void PostKey(HWND target, UINT vk, bool ctrl, bool alt, bool shift) {
  if (ctrl || alt || shift) HoldModifiers(target, ctrl, alt, shift);
  bool system = alt && !ctrl;
  PostMessageW(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, KeyParam(vk, false, alt));
  PostMessageW(target, system ? WM_SYSKEYUP : WM_KEYUP, vk, KeyParam(vk, true, alt));
}

bool IsInputCommand(const std::wstring& cmd) {
  for (const wchar_t* name : {L"click", L"command", L"key", L"settext", L"close", L"press", L"frame"})
    if (cmd == name) return true;
  return false;
}

// ---- the commands ------------------------------------------------------------

struct Args {
  std::vector<std::wstring> Words;  // Words[0] is the command
  const std::wstring& At(size_t i) const {
    if (i >= Words.size()) Fail("missing-argument");
    return Words[i];
  }
  std::optional<std::wstring> Optional(size_t i) const {
    if (i >= Words.size()) return std::nullopt;
    return Words[i];
  }
  bool Flag(size_t from, const wchar_t* name) const {
    for (size_t i = from; i < Words.size(); ++i)
      if (Words[i] == name) return true;
    return false;
  }
  HWND Window(size_t i) const { return ParseHwnd(At(i)); }
  DWORD Number(size_t i) const { return static_cast<DWORD>(ParseNumber(At(i), 0, "number")); }
};

std::string Run(const Args& a) {
  const std::wstring& cmd = a.At(0);
  if (IsInputCommand(cmd)) ReleaseModifiers();

  if (cmd == L"wait") {
    std::wstring className = a.At(1);
    DWORD timeout = a.Number(2);
    auto title = a.Optional(3);
    return Hex(WaitFor(timeout, [&]() -> HWND {
      auto found = TopLevels(className, title, true);
      return found.empty() ? nullptr : found.front();
    }));
  }
  if (cmd == L"find") {
    auto found = TopLevels(a.At(1), a.Optional(2), false);
    return found.empty() ? "none" : Hex(found.front());
  }
  if (cmd == L"windows") {
    std::string out;
    for (HWND hwnd : TopLevels(a.At(1), std::nullopt, false)) {
      if (!out.empty()) out += ' ';
      out += Hex(hwnd);
    }
    return out;
  }
  if (cmd == L"shown") {
    std::string out;
    EnumWindows(
        [](HWND hwnd, LPARAM param) {
          auto* listed = reinterpret_cast<std::string*>(param);
          if (!IsWindowVisible(hwnd)) return TRUE;
          if (!listed->empty()) listed->push_back(' ');
          listed->append(Hex(hwnd));
          listed->push_back(' ');
          listed->append(Quote(ClassOf(hwnd)));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
  }
  if (cmd == L"named") {
    HWND root = a.Window(1);
    const std::wstring& name = a.At(2);
    for (HWND child : Descendants(root))
      if (NameOf(child) == name) return Hex(child);
    Fail("not-found");
  }
  if (cmd == L"tree") {
    // One item per descendant, ";" between items, each:
    // hwnd parent "class" "name" visible left top right bottom id "text"
    std::string out;
    for (HWND child : Descendants(a.Window(1))) {
      RECT r{};
      GetWindowRect(child, &r);
      std::wstring name = NameOf(child);
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, " %d %ld %ld %ld %ld %ld ", IsWindowVisible(child) ? 1 : 0, r.left, r.top,
                    r.right, r.bottom, static_cast<long>(GetDlgCtrlID(child)));
      if (!out.empty()) out += " ; ";
      out += Hex(child) + " " + Hex(GetParent(child)) + " " + Quote(ClassOf(child)) + " " +
             (name.empty() ? std::string("-") : Quote(name)) + numbers + Quote(TextOf(child));
    }
    return out;
  }
  if (cmd == L"text") return Quote(TextOf(a.Window(1)));
  if (cmd == L"rect") {
    RECT r{};
    GetWindowRect(a.Window(1), &r);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
    return buf;
  }
  if (cmd == L"client") {
    RECT r{};
    GetClientRect(a.Window(1), &r);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%ld %ld", r.right - r.left, r.bottom - r.top);
    return buf;
  }
  if (cmd == L"clientscreen") {
    // The client area in screen coordinates: left top right bottom.
    HWND hwnd = a.Window(1);
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
    return buf;
  }
  if (cmd == L"style") {
    // The window style and extended style, hexadecimal.
    HWND hwnd = a.Window(1);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%08lX %08lX", static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                  static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return buf;
  }
  if (cmd == L"dpi") return std::to_string(DpiOf(a.Window(1)));
  if (cmd == L"textsize") return TextSize(a.Window(1), a.Optional(2) ? std::stoi(*a.Optional(2)) : 0);
  if (cmd == L"dpichange") return DpiChange(a.Window(1), std::stoi(a.At(2)),
                                            {std::stol(a.At(3)), std::stol(a.At(4)), std::stol(a.At(5)), std::stol(a.At(6))});
  if (cmd == L"move") {
    if (!SetWindowPos(a.Window(1), nullptr, std::stoi(a.At(2)), std::stoi(a.At(3)), 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
      Fail("cannot-move");
    return "";
  }
  if (cmd == L"visible") return IsWindowVisible(a.Window(1)) ? "1" : "0";
  if (cmd == L"enabled") return IsWindowEnabled(a.Window(1)) ? "1" : "0";
  if (cmd == L"checked") {
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutW(a.Window(1), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, ReadTimeoutMs, &state)) Fail("hung");
    return state == BST_CHECKED ? "1" : "0";
  }
  if (cmd == L"class") return Quote(ClassOf(a.Window(1)));
  if (cmd == L"parent") {
    HWND hwnd = a.Window(1);
    HWND parent = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
    return parent ? Hex(parent) : "none";
  }
  if (cmd == L"owner") {
    HWND owner = GetWindow(a.Window(1), GW_OWNER);
    return owner ? Hex(owner) : "none";
  }
  if (cmd == L"pid") {
    DWORD pid = 0;
    GetWindowThreadProcessId(a.Window(1), &pid);
    return std::to_string(pid);
  }
  if (cmd == L"topmost") return (GetWindowLongPtrW(a.Window(1), GWL_EXSTYLE) & WS_EX_TOPMOST) ? "1" : "0";
  if (cmd == L"placement") {
    HWND hwnd = a.Window(1);
    if (IsIconic(hwnd)) return "minimized";
    if (IsZoomed(hwnd)) return "maximized";
    return "normal";
  }
  if (cmd == L"focus") {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(a.Window(1), nullptr), &info) || !info.hwndFocus) return "none";
    return Hex(info.hwndFocus);
  }
  if (cmd == L"click") {
    HWND hwnd = a.Window(1);
    RequireClickable(hwnd);
    const bool atPoint = a.Optional(2).has_value();
    if (!atPoint && lstrcmpiW(ClassOf(hwnd).c_str(), L"Button") == 0) {
      PostMessageW(hwnd, BM_CLICK, 0, 0);
      return "";
    }
    RECT r{};
    GetClientRect(hwnd, &r);
    const LPARAM at = atPoint ? MAKELPARAM(a.Number(2), a.Number(3))
                              : MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    // A window class with double clicks gets the second press as one.
    if (a.Flag(4, L"double")) {
      PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    }
    return "";
  }
  if (cmd == L"command") {
    HWND hwnd = a.Window(1);
    DWORD id = a.Number(2);
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return "";
  }
  if (cmd == L"key") {
    HWND target = KeyboardTarget(a.Window(1));
    UINT vk = a.Number(2);
    PostKey(target, vk, a.Flag(3, L"ctrl"), a.Flag(3, L"alt"), a.Flag(3, L"shift"));
    return Hex(target);
  }
  if (cmd == L"settext") {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(a.Window(1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.At(2).c_str()), SMTO_ABORTIFHUNG,
                             ReadTimeoutMs, &result))
      Fail("hung");
    return "";
  }
  if (cmd == L"list") {
    HWND list = a.Window(1);
    const LRESULT count = Ask(list, LB_GETCOUNT, 0, 0);
    std::string out = std::to_string(static_cast<long>(Ask(list, LB_GETCURSEL, 0, 0)));
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = Ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      std::wstring text(static_cast<size_t>(length < 0 ? 0 : length) + 1, L'\0');
      Ask(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
      text.resize(wcslen(text.c_str()));
      out += " " + Quote(text) + " " + std::to_string(static_cast<long long>(Ask(list, LB_GETITEMDATA, i, 0)));
    }
    return out;
  }
  if (cmd == L"listclick") {
    HWND list = a.Window(1);
    const int index = std::stoi(a.At(2));
    const int height = static_cast<int>(Ask(list, LB_GETITEMHEIGHT, 0, 0));
    const int top = static_cast<int>(Ask(list, LB_GETTOPINDEX, 0, 0));
    const int x = a.At(3) == L"check" ? height / 2 : 3 * height;
    const LPARAM at = MAKELPARAM(x, (index - top) * height + height / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    return "";
  }
  if (cmd == L"frame") {
    // The title bar's buttons, as the user presses them.
    static const std::pair<const wchar_t*, WPARAM> buttons[] = {
        {L"minimize", SC_MINIMIZE}, {L"maximize", SC_MAXIMIZE}, {L"restore", SC_RESTORE}};
    for (const auto& [name, command] : buttons)
      if (a.At(2) == name) {
        PostMessageW(a.Window(1), WM_SYSCOMMAND, command, 0);
        return "";
      }
    Fail("unknown-button");
  }
  if (cmd == L"close") {
    PostMessageW(a.Window(1), WM_CLOSE, 0, 0);
    return "";
  }
  if (cmd == L"dialog") {
    DWORD timeout = a.Number(1);
    return DescribeDialog(WaitFor(timeout, [] {
      auto found = TopLevels(L"#32770", std::nullopt, true);
      return found.empty() ? HWND{} : found.front();
    }));
  }
  if (cmd == L"press") {
    HWND dialog = a.Window(1);
    const std::wstring& wanted = a.At(2);
    for (HWND child : Descendants(dialog)) {
      if (lstrcmpiW(ClassOf(child).c_str(), L"Button") != 0 || !IsWindowVisible(child)) continue;
      std::wstring text = TextOf(child);
      if (text != wanted && WithoutMnemonic(text) != wanted) continue;
      RequireClickable(child);
      PostMessageW(child, BM_CLICK, 0, 0);
      // Waiting for the dialog to go keeps the next "dialog" from finding
      // this one again while it closes.
      DWORD start = GetTickCount();
      while (IsWindow(dialog) && IsWindowVisible(dialog)) {
        if (GetTickCount() - start >= CloseWaitMs) return "open";
        Sleep(PollMs);
      }
      return "closed";
    }
    Fail("no-such-button");
  }
  Fail("unknown-command");
}

std::optional<std::string> ReadLine() {
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Reply(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int wmain() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  // A message queue of our own, so that joining a target's input state works.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  while (auto line = ReadLine()) {
    try {
      Args args{SplitWords(*line)};
      if (args.Words.empty()) {
        Reply("error empty-command");
        continue;
      }
      if (args.Words[0] == L"quit") {
        ReleaseModifiers();
        Reply("ok");
        return 0;
      }
      std::string data = Run(args);
      Reply(data.empty() ? "ok" : "ok " + data);
    } catch (const Failure& failure) {
      Reply("error " + failure.Reason);
    }
  }
  ReleaseModifiers();
  return 0;
}
