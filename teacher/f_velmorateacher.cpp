#include "teacher/f_velmorateacher.h"

#include <cstdlib>

#include "gui/application.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "shared/tqutils.h"
#include "shared/tqutils_win.h"
#include "shared/u_shared.h"
#include "teacher/f_about.h"
#include "teacher/f_overview.h"
#include "teacher/u_placement.h"
#include "teacher/u_storedplacement.h"
#include "teacher/u_wol_win.h"

std::wstring FullVersion;
std::wstring ShortVersion;
std::wstring RosterFile;
bool RestartPending = false;
std::atomic<bool> ShuttingDown{false};
std::wstring SafeWebLastURL;
TFVelmoraTeacher* FVelmoraTeacher = nullptr;

namespace {

std::wstring WithExtension(const std::wstring& path, const std::wstring& extension) {
  const size_t dot = path.find_last_of(L".\\/");
  if (dot == std::wstring::npos || path[dot] != L'.') return path + extension;
  return path.substr(0, dot) + extension;
}

}  // namespace

void InitializeProgramValues() {
  const std::wstring program = ProgramFileName();
  FullVersion = GetFileVersionText(program);
  ShortVersion = ShortVersionText(FullVersion);
  RosterFile = WithExtension(program, L".ini");
  LoadIpHelper();
}

TFVelmoraTeacher::TFVelmoraTeacher() : gui::Form(L"TFVelmoraTeacher") {
  saveTimer_.SetEnabled(false);
  saveTimer_.SetInterval(100);
  saveTimer_.OnTimer = [this] { WriteRosterFile(); };
  saveTimer_.Loaded();
  OnCreate = [this] { FormCreate(); };
  OnClose = [this] { FormClose(); };
  OnResize = [this] { FormResize(); };
}

void TFVelmoraTeacher::FormCreate() {
  computers_ = &Get<gui::CheckListBox>(L"CLBComputers");
  computers_->OnDrawItem = [this](const gui::CheckListBox::DrawItemArgs& item) { CLBComputersDrawItem(item); };
  Get<gui::Action>(L"AAbout").OnExecute = ShowAbout;
  Get<gui::Action>(L"ASelectAll").OnExecute = [this] { SetAllChecks([](bool) { return true; }); };
  Get<gui::Action>(L"ASelectNone").OnExecute = [this] { SetAllChecks([](bool) { return false; }); };
  Get<gui::Action>(L"AInvertSelection").OnExecute = [this] { SetAllChecks([](bool checked) { return !checked; }); };
  Get<gui::Action>(L"ARemoteDesktop").OnExecute = [this] { ARemoteDesktopExecute(); };
  Get<gui::Action>(L"AOverview").OnExecute = OpenOverview;
  BindCommands();
  CreateMenus();
  Get<gui::Timer>(L"TWait").OnTimer = [this] { TWaitTimer(); };
  Get<gui::Timer>(L"Timer1").OnTimer = [this] { Timer1Timer(); };
  Get<gui::PaintBox>(L"PBWait").OnPaint = [this](HDC dc) { PBWaitPaint(dc); };
  TCPServer.OnConnect = [this](net::TcpConnection& connection) { TCPServerConnect(connection); };
  TCPServer.OnExecute = [this](net::TcpConnection& connection) { TCPServerExecute(connection); };
  TCPServer.OnDisconnect = [this](net::TcpConnection& connection) { TCPServerDisconnect(connection); };
  UDP.OnRead = [this](const std::string& data, const std::string&) { UDPUDPRead(data); };

  ReadSettings();
  Get<gui::ImageList>(L"ILWait").SetBackgroundColor(Get<gui::Panel>(L"PWait").Color());
  FormResize();
  SetTitle(gui::Application::Title() + L" " + ShortVersion);
  LoadComputers();

  // Not guarded: a port that cannot be bound is reported by the standard
  // error box, and the console still opens without listening.
  TCPServer.Port = Port;
  TCPServer.SetActive(true);
  UDP.Port = Port;
  UDP.SetActive(true);
}

// Every value is read on its own, so one missing or mistyped value leaves
// only that setting at its design value.
void TFVelmoraTeacher::ReadSettings() {
  if (auto machine = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ)) {
    if (auto classroom = machine->ReadInteger(L"Classroom")) Port = ClassroomPort(*classroom);
  }
  if (auto user = RegistryKey::Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ)) {
    if (auto state = user->ReadInteger(L"WindowState"))
      SetState(static_cast<gui::WindowState>(SanitizedWindowState(*state)));
    if (State() == gui::WindowState::Normal) {
      if (auto url = user->ReadString(L"SafeWebLastURL")) SafeWebLastURL = *url;
      SetOuterBounds(StoredBounds(*user, L"", OuterBounds(), CurrentDpi()));
    }
  }
  KeepOnScreen(*this);
}

void TFVelmoraTeacher::WriteSettings() {
  auto user = RegistryKey::Create(HKEY_CURRENT_USER, kSettingsKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!user) return;
  const gui::WindowState state = State();
  user->WriteInteger(L"WindowState", static_cast<int>(state));
  if (state != gui::WindowState::Normal) return;
  user->WriteString(L"SafeWebLastURL", SafeWebLastURL);
  StoreBounds(*user, L"", OuterBounds(), CurrentDpi());
}

void TFVelmoraTeacher::FormClose() {
  // A restart and a close can both be waiting for the hand-overs to end.
  if (ShuttingDown.exchange(true)) return;
  // The connection threads must not wait for this thread while it waits
  // for them.
  gui::Application::RefuseHandOvers();
  try {
    TCPServer.SetActive(false);
  } catch (...) {
  }
  for (int i = 0; i < ComputerCount(); ++i) ComputerAt(i).Connection = nullptr;
  WriteRosterFile();
  try {
    WriteSettings();
    if (FOverview) FOverview->WriteSettings();
  } catch (...) {
  }
}

void TFVelmoraTeacher::FormResize() {
  auto& computers = Get<gui::Panel>(L"PComputers");
  auto& wait = Get<gui::Panel>(L"PWait");
  wait.SetBounds((computers.Width() - wait.Width()) / 2, (computers.Height() - wait.Height()) / 2, wait.Width(),
                 wait.Height());
}

void TFVelmoraTeacher::TWaitTimer() {
  auto& box = Get<gui::PaintBox>(L"PBWait");
  if (!box.Visible()) return;
  auto& frames = Get<gui::ImageList>(L"ILWait");
  frames.Tag = NextWaitPhase(frames.Tag, frames.Count());
  box.PaintNow();
}

void TFVelmoraTeacher::PBWaitPaint(HDC dc) {
  const auto& frames = Get<gui::ImageList>(L"ILWait");
  const auto& box = Get<gui::PaintBox>(L"PBWait");
  // Centred: between the artwork's scales the frames are smaller than the box.
  frames.Draw(dc, std::abs(frames.Tag), (box.Width() - frames.Width()) / 2, (box.Height() - frames.Height()) / 2);
}

// The viewer opens when the pupil answers with its screen size. The answer
// and the frames are the viewer's also when the overview has just asked the
// pupil for a picture.
void TFVelmoraTeacher::ARemoteDesktopExecute() {
  TComputer* computer = FocusedComputer();
  if (!computer) return;
  if (TContextExt* context = ContextOf(computer->Connection)) {
    context->OverviewStream = false;
    context->ViewerAsked = true;
    if (FOverview) FOverview->ViewerTakes(*computer);
  }
  SendCommand(computer->Connection, L"SCSTART", L"");
}

// A language can be chosen while a frame is shown inside a connection's
// hand-over; closing waits for that connection's thread, which waits for the
// hand-over, so the restart waits until no hand-over is running.
void TFVelmoraTeacher::RestartProgram() {
  if (RestartPending) return;
  RestartPending = true;
  gui::Application::AfterHandOvers([this] {
    FormClose();
    gui::Application::Terminate();
  });
}
