// The teacher console's main window: placement restored and saved per user,
// the title with the short version, the wait panel with its animation until
// the first pupil connects, and the servers on the classroom port.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "gui/form.h"
#include "net/host_resolver.h"
#include "net/tcp_server.h"
#include "net/udp_server.h"
#include "teacher/u_connection.h"
#include "teacher/u_roster.h"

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
  ~TFVelmoraTeacher() override;

  // Each before the server that uses it: the servers' threads end when the
  // servers are destroyed, and members go in the reverse order.
  TSilentConnections SilentConnections;
  net::HostResolver Resolver;  // the names that discovery asks to answer
  net::TcpServer TCPServer;
  net::UdpServer UDP;

  // Closes as for a language change: the entry routine then starts the
  // program again with the same command line.
  void RestartProgram();
  // Stores the language for this user (HKEY_CURRENT_USER) and restarts the
  // console in it; a language already in use restarts it all the same.
  void SetLanguage(LCID locale);

  // The roster: the entries are the objects of the list's items, in order.
  int ComputerCount() const;
  TComputer& ComputerAt(int index) const;
  TComputer* AddComputer(net::TcpConnection* connection, const std::wstring& name, const std::wstring& address,
                         const std::wstring& web = {}, bool unlocked = false, bool disabled = false);
  void RemoveComputer(TComputer& computer);
  void LoadComputers();
  // Every change asks for a save; the changes of one burst (a classroom
  // connecting, a command to every pupil) share one write, made within a
  // tenth of a second. Closing writes at once.
  void SaveComputers();
  void WriteRosterFile();
  void RefreshComputers();
  void UnlockComputer(TComputer& computer);
  void LockComputer(TComputer& computer);
  void DisableInternet(TComputer& computer);
  void EnableInternet(TComputer& computer);
  void SetSafeWeb(TComputer& computer, const std::wstring& address);
  void ShutdownComputer(TComputer& computer);
  void RebootComputer(TComputer& computer);
  void SuspendComputer(TComputer& computer);

  // The computers a command works on.
  bool AnyComputerChecked() const;  // shows the error when none of a non-empty list is ticked
  bool ConfirmCancelSafeWeb() const;
  bool HasFocusedComputer() const;
  TComputer* FocusedComputer() const;  // nullptr when no line is focused
  void FocusComputer(int index);
  int IndexOfComputer(const TComputer& computer) const;  // -1 when it is not in the list

 private:
  void FormCreate();
  void FormClose();
  void FormResize();
  void TWaitTimer();
  void PBWaitPaint(HDC dc);
  void CreateMenus();
  void PopUnder(const std::wstring& buttonName, const std::wstring& menuName);
  void ReadSettings();
  void WriteSettings();

  // The connection protocol (connection threads hand the work over).
  void TCPServerConnect(net::TcpConnection& connection);
  void TCPServerExecute(net::TcpConnection& connection);
  void TCPServerDisconnect(net::TcpConnection& connection);
  void ConnectionOpened(TContextExt& context);
  void HandleCommand(TContextExt& context);
  void ConnectionClosed(TContextExt& context);
  void LinkComputer(TContextExt& context, TComputer& computer);
  void ReadFrame(TContextExt& context, std::int64_t count);
  void Timer1Timer();
  void UDPUDPRead(const std::string& data);
  void AnswerDiscovery(const std::vector<sockaddr_in>& addresses);

  // The classroom commands.
  void BindCommands();
  std::vector<TComputer*> CheckedComputers() const;  // in list order
  void ChangeCheckedComputers(void (TFVelmoraTeacher::*operation)(TComputer&));
  void PowerCheckedComputers(int question, const std::function<void(TFVelmoraTeacher&, TComputer&)>& operation);
  void ASafeWebBrowserExecute();
  void ARemoveExecute();

  // The list.
  void CLBComputersDrawItem(const gui::CheckListBox::DrawItemArgs& item);
  void SetAllChecks(bool (*rule)(bool checked));
  void ARemoteDesktopExecute();
  void SendAndSave(TComputer& computer, std::initializer_list<std::pair<const wchar_t*, std::wstring>> commands);

  gui::CheckListBox* computers_ = nullptr;
  gui::Timer saveTimer_;
  int KeepAliveIndex = -1;
};

extern TFVelmoraTeacher* FVelmoraTeacher;
