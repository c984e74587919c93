// The roster as the items of the main window's list: adding in natural
// order, the per-computer operations, the roster file, and how a line looks.
#include <windows.h>

#include <vector>

#include "shared/tqutils_win.h"
#include "teacher/f_overview.h"
#include "teacher/f_remotedesktop.h"
#include "teacher/f_velmorateacher.h"
#include "teacher/u_computerline.h"
#include "teacher/u_rostersave.h"

int TFVelmoraTeacher::ComputerCount() const { return computers_ ? computers_->Count() : 0; }

TComputer& TFVelmoraTeacher::ComputerAt(int index) const {
  return *static_cast<TComputer*>(computers_->Object(index));
}

TComputer* TFVelmoraTeacher::AddComputer(net::TcpConnection* connection, const std::wstring& name,
                                         const std::wstring& address, const std::wstring& web, bool unlocked,
                                         bool disabled) {
  TComputer* computer = nullptr;
  try {
    const RosterPlace place =
        PlaceOfName(static_cast<size_t>(ComputerCount()), name,
                    [this](size_t i) -> const std::wstring& { return ComputerAt(static_cast<int>(i)).Name; });
    if (place.Exists) {
      computer = &ComputerAt(static_cast<int>(place.Index));
    } else {
      const int index = static_cast<int>(place.Index);
      computer = new TComputer{name};
      computers_->Insert(index, name, computer);
      computers_->SetChecked(index, true);
      Get<gui::Timer>(L"Timer1").SetInterval(KeepAliveInterval(static_cast<size_t>(ComputerCount())));
      if (ComputerCount() == 1) computers_->SetItemIndex(0);
    }
    if (connection) {
      if (!address.empty()) computer->HardwareAddress = address;
      LinkComputer(*ContextOf(connection), *computer);
    } else {
      computer->Connection = nullptr;
      computer->HardwareAddress = address;
      computer->Unlocked = unlocked;
      computer->InternetDisabled = disabled;
      computer->SafeWebAddress = web;
    }
    SendCommand(computer->Connection, computer->Unlocked ? L"LOGIN" : L"LOGOUT", L"");
    SendCommand(computer->Connection, computer->InternetDisabled ? L"FWSTART" : L"FWSTOP", L"");
    if (!computer->SafeWebAddress.empty()) SendCommand(computer->Connection, L"SAFEWEB", computer->SafeWebAddress);
  } catch (...) {
  }
  RefreshComputers();
  return computer;
}

void TFVelmoraTeacher::RemoveComputer(TComputer& computer) {
  const int index = computers_->IndexOfObject(&computer);
  // The viewer may stay open on the last picture; closing it then asks no one.
  if (FRemoteDesktop && FRemoteDesktop->ViewedComputer == &computer) FRemoteDesktop->ViewedComputer = nullptr;
  if (FOverview) FOverview->ComputerRemoved(computer);
  if (computer.Connection) {
    if (TContextExt* context = ContextOf(computer.Connection)) context->Computer = nullptr;
    computer.Connection->Disconnect();
  }
  computers_->Delete(index);
  delete &computer;
  SaveComputers();
  RefreshComputers();
}

TFVelmoraTeacher::~TFVelmoraTeacher() {
  // The list owns its entries; the servers stop (as members) after this.
  TCPServer.SetActive(false);
  for (int i = 0; i < ComputerCount(); ++i) delete &ComputerAt(i);
}

// The whole roster goes into the list before it is painted once.
void TFVelmoraTeacher::LoadComputers() {
  computers_->BeginUpdate();
  try {
    for (const RosterRecord& record : ParseRosterFile(ReadTextFile(RosterFile)))
      AddComputer(nullptr, record.Name, record.HardwareAddress, record.SafeWebAddress, record.Unlocked,
                  record.InternetDisabled);
  } catch (...) {
  }
  computers_->EndUpdate();
}

// Saves of a burst (a classroom announcing itself) share one write.
void TFVelmoraTeacher::SaveComputers() {
  if (!saveTimer_.Enabled()) saveTimer_.SetEnabled(true);
}

// Setup lets the teacher write the roster but create and delete no file
// beside it, so the save cannot be a new file renamed into place; the
// journal that setup makes beside the roster keeps it whole against a kill.
void TFVelmoraTeacher::WriteRosterFile() {
  saveTimer_.SetEnabled(false);
  try {
    std::vector<const TComputer*> entries;
    for (int i = 0; i < ComputerCount(); ++i) entries.push_back(&ComputerAt(i));
    SaveRosterFile(RosterFile, RosterFileText(entries));
  } catch (...) {
  }
}

// Marks the list for repainting; the paint itself comes when the main
// thread is next idle. A command to a whole class changes every entry one
// after the other, and painting the list after each would cost more than
// all the sends together.
void TFVelmoraTeacher::RefreshComputers() {
  if (computers_) computers_->Invalidate();
  if (FOverview) FOverview->Refresh();
}

void TFVelmoraTeacher::SendAndSave(TComputer& computer,
                                   std::initializer_list<std::pair<const wchar_t*, std::wstring>> commands) {
  for (const auto& [command, argument] : commands) SendCommand(computer.Connection, command, argument);
  SaveComputers();
  RefreshComputers();
}

void TFVelmoraTeacher::UnlockComputer(TComputer& computer) {
  computer.Unlocked = true;
  SendAndSave(computer, {{L"LOGIN", L""}});
}

void TFVelmoraTeacher::LockComputer(TComputer& computer) {
  computer.Unlocked = false;
  SendAndSave(computer, {{L"LOGOUT", L""}});
}

void TFVelmoraTeacher::DisableInternet(TComputer& computer) {
  computer.InternetDisabled = true;
  SendAndSave(computer, {{L"FWSTART", L""}});
}

void TFVelmoraTeacher::EnableInternet(TComputer& computer) {
  computer.InternetDisabled = false;
  SendAndSave(computer, {{L"FWSTOP", L""}});
}

void TFVelmoraTeacher::SetSafeWeb(TComputer& computer, const std::wstring& address) {
  computer.Unlocked = false;
  computer.InternetDisabled = false;
  computer.SafeWebAddress = address;
  SendAndSave(computer, {{L"LOGOUT", L""}, {L"FWSTOP", L""}, {L"SAFEWEB", address}});
}

// The power commands change nothing that is stored.
void TFVelmoraTeacher::ShutdownComputer(TComputer& computer) { SendCommand(computer.Connection, L"SHUTDOWN", L""); }
void TFVelmoraTeacher::RebootComputer(TComputer& computer) { SendCommand(computer.Connection, L"REBOOT", L""); }
void TFVelmoraTeacher::SuspendComputer(TComputer& computer) { SendCommand(computer.Connection, L"SUSPEND", L""); }

void TFVelmoraTeacher::CLBComputersDrawItem(const gui::CheckListBox::DrawItemArgs& item) {
  const bool focused = item.Index == computers_->ItemIndex();
  const COLORREF background = focused ? RGB(255, 251, 240) : computers_->Color();
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(item.Dc, &item.Rect, brush);
  DeleteObject(brush);
  if (item.Index >= 0 && item.Index < ComputerCount()) {
    const TComputer& computer = ComputerAt(item.Index);
    SetTextColor(item.Dc, ComputerLineColour(computer));
    SetBkColor(item.Dc, background);
    SetBkMode(item.Dc, OPAQUE);
    const std::wstring text = ComputerLineText(computer);
    TextOutW(item.Dc, item.Rect.left + computers_->Scaled(3), item.Rect.top, text.c_str(), static_cast<int>(text.size()));
  }
  if (focused) {
    HBRUSH frame = CreateSolidBrush(RGB(255, 0, 255));
    FrameRect(item.Dc, &item.Rect, frame);
    DeleteObject(frame);
  }
}

void TFVelmoraTeacher::SetAllChecks(bool (*rule)(bool checked)) {
  for (int i = 0; i < ComputerCount(); ++i) computers_->SetChecked(i, rule(computers_->Checked(i)));
}
