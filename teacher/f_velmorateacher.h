// The teacher console's main window: placement restored and saved per user,
// the title with the short version, the wait panel with its animation until
// the first pupil connects, and the servers on the classroom port.
#pragma once
#include <atomic>
#include <string>

#include "gui/form.h"
#include "net/tcp_server.h"
#include "net/udp_server.h"

// Program-wide values, set by InitializeProgramValues before any window.
extern std::wstring FullVersion;   // "2.1.7.27", empty without a version resource
extern std::wstring ShortVersion;  // "2.1"
extern std::wstring RosterFile;    // the program's path with the extension ".ini"
extern bool RestartPending;
extern std::atomic<bool> ShuttingDown;  // read by the connection threads
extern std::wstring SafeWebLastURL;

void InitializeProgramValues();

class TFVelmoraTeacher : public gui::Form {
 public:
  TFVelmoraTeacher();

  net::TcpServer TCPServer;
  net::UdpServer UDP;

  // Closes as for a language change: the entry routine then starts the
  // program again with the same command line.
  void RestartProgram();

 private:
  void FormCreate();
  void FormClose();
  void FormResize();
  void TWaitTimer();
  void PBWaitPaint(HDC dc);
  void ReadSettings();
  void WriteSettings();
};

extern TFVelmoraTeacher* FVelmoraTeacher;
