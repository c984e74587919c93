// The main window's classroom commands: the actions behind the buttons of the
// right-hand panel and the control panel menu. Each decides which computers
// it works on (the ticked ones, or the focused one), asks what it must ask,
// and leaves sending, saving and repainting to the roster operations.
#include <windows.h>

#include "gui/dialogs.h"
#include "shared/tqformat.h"
#include "shared/tqres.h"
#include "shared/tqutils.h"
#include "shared/tqutils_win.h"
#include "teacher/f_velmorateacher.h"
#include "teacher/u_common.h"
#include "teacher/u_messages.h"
#include "teacher/u_strings.h"
#include "teacher/u_wol_win.h"

void TFVelmoraTeacher::BindCommands() {
  const auto bind = [this](const wchar_t* name, std::function<void()> handler) {
    Get<gui::Action>(name).OnExecute = std::move(handler);
  };
  bind(L"AUnlock", [this] { ChangeCheckedComputers(&TFVelmoraTeacher::UnlockComputer); });
  bind(L"ALock", [this] { ChangeCheckedComputers(&TFVelmoraTeacher::LockComputer); });
  bind(L"AFWStart", [this] { ChangeCheckedComputers(&TFVelmoraTeacher::DisableInternet); });
  bind(L"AFWStop", [this] { ChangeCheckedComputers(&TFVelmoraTeacher::EnableInternet); });
  bind(L"ASafeWebBrowser", [this] { ASafeWebBrowserExecute(); });
  bind(L"AReboot", [this] { PowerCheckedComputers(kStrAskReboot, &TFVelmoraTeacher::RebootComputer); });
  bind(L"AShutdown", [this] { PowerCheckedComputers(kStrAskShutdown, &TFVelmoraTeacher::ShutdownComputer); });
  bind(L"ASleep", [this] { PowerCheckedComputers(kStrAskSleep, &TFVelmoraTeacher::SuspendComputer); });
  bind(L"AWakeUp", [this] {
    PowerCheckedComputers(kStrAskWakeUp, [](TFVelmoraTeacher&, TComputer& computer) { WakeUpComputer(computer); });
  });
  bind(L"ALogoff", [] {
    if (AskYesNo(ResString(kStrAskLogoff))) LogOffWindows(false);
  });
  bind(L"ARemove", [this] { ARemoveExecute(); });
}

std::vector<TComputer*> TFVelmoraTeacher::CheckedComputers() const {
  std::vector<TComputer*> checked;
  for (int i = 0; i < ComputerCount(); ++i)
    if (computers_->Checked(i)) checked.push_back(&ComputerAt(i));
  return checked;
}

bool TFVelmoraTeacher::AnyComputerChecked() const {
  if (ComputerCount() == 0) return false;
  for (int i = 0; i < ComputerCount(); ++i)
    if (computers_->Checked(i)) return true;
  ShowError(ResString(kStrNoSelectedComputer));
  return false;
}

bool TFVelmoraTeacher::ConfirmCancelSafeWeb() const {
  for (const TComputer* computer : CheckedComputers())
    if (!computer->SafeWebAddress.empty()) return AskYesNo(ResString(kStrCancelSafeWeb));
  return true;
}

bool TFVelmoraTeacher::HasFocusedComputer() const {
  const int index = computers_->ItemIndex();
  return index >= 0 && index < ComputerCount();
}

TComputer* TFVelmoraTeacher::FocusedComputer() const {
  return HasFocusedComputer() ? &ComputerAt(computers_->ItemIndex()) : nullptr;
}

void TFVelmoraTeacher::FocusComputer(int index) {
  if (index < 0 || index >= ComputerCount()) return;
  computers_->SetItemIndex(index);
  RefreshComputers();
}

int TFVelmoraTeacher::IndexOfComputer(const TComputer& computer) const {
  return computers_ ? computers_->IndexOfObject(&computer) : -1;
}

// Unlock, lock and the internet switches end a pupil's safe web mode first,
// after one question for the whole class.
void TFVelmoraTeacher::ChangeCheckedComputers(void (TFVelmoraTeacher::*operation)(TComputer&)) {
  if (!AnyComputerChecked() || !ConfirmCancelSafeWeb()) return;
  // The list is taken once: the operations repaint, and a dialog's message
  // loop may run connection work that adds entries.
  for (TComputer* computer : CheckedComputers()) {
    if (!computer->SafeWebAddress.empty()) SetSafeWeb(*computer, L"");
    (this->*operation)(*computer);
  }
}

void TFVelmoraTeacher::PowerCheckedComputers(int question,
                                             const std::function<void(TFVelmoraTeacher&, TComputer&)>& operation) {
  if (!AnyComputerChecked() || !AskYesNo(ResString(question))) return;
  for (TComputer* computer : CheckedComputers()) operation(*this, *computer);
}

void TFVelmoraTeacher::ASafeWebBrowserExecute() {
  std::wstring typed = SafeWebLastURL;
  if (!AnyComputerChecked()) return;
  if (!gui::InputQuery(ResString(kStrSafeWebBrowser), ResString(kStrEnterUrl), typed)) return;
  const std::wstring address = SafeWebAddressOf(typed);
  if (address.empty()) return;
  for (TComputer* computer : CheckedComputers()) SetSafeWeb(*computer, address);
  ShellOpen(address);
  SafeWebLastURL = address;
}

void TFVelmoraTeacher::ARemoveExecute() {
  TComputer* computer = FocusedComputer();
  if (!computer || computer->Connection) return;
  // The pupil may have come back while the question was open; an online
  // entry is never removed.
  if (AskYesNo(FormatText(ResString(kStrAskRemove), {computer->Name})) && !computer->Connection)
    RemoveComputer(*computer);
}
