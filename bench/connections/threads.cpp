// The yardstick for the console's memory per connected pupil: a bare program
// that starts as many idle threads as the console has connection threads,
// with the same stack reservation, so the memory a thread costs by itself on
// this system is measured in the same run.
// Protocol on standard input/output: prints "idle", waits for a line, starts
// the threads, prints "ready", waits for another line (or the end) and exits.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

HANDLE quit;

DWORD WINAPI Idle(void*) {
  WaitForSingleObject(quit, INFINITE);
  return 0;
}

void Say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

void AwaitLine() {
  char line[64];
  if (!std::fgets(line, sizeof line, stdin)) return;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Say("idle");
  AwaitLine();
  // The console's connection threads reserve 256 KiB of stack each.
  for (int i = 0; i < count; ++i)
    if (HANDLE thread = CreateThread(nullptr, 256 * 1024, Idle, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))
      CloseHandle(thread);
  Sleep(500);  // every thread has run up to its wait
  Say("ready");
  AwaitLine();
  SetEvent(quit);
  return 0;
}
