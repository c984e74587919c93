// The main window's side of the pupils' connections: the key exchange, the
// agent's lines handed to the main thread, the keep-alive and discovery.
#include <algorithm>

#include "gui/application.h"
#include "shared/tqxh2.h"
#include "shared/u_shared.h"
#include "teacher/f_overview.h"
#include "teacher/f_remotedesktop.h"
#include "teacher/f_velmorateacher.h"
#include "teacher/u_common.h"
#include "teacher/u_wol_win.h"

void TFVelmoraTeacher::TCPServerConnect(net::TcpConnection& connection) {
  auto* context = new TContextExt(connection);
  connection.Data = context;
  gui::Application::Synchronize([this, context] { ConnectionOpened(*context); });
  context->NameDeadline = net::TcpConnection::Clock::now() + TSilentConnections::kNameWithin;
  SilentConnections.Add(connection);
}

void TFVelmoraTeacher::ConnectionOpened(TContextExt& context) {
  Get<gui::Timer>(L"TWait").SetEnabled(false);
  Get<gui::Panel>(L"PWait").SetVisible(false);
  const std::wstring key = RandomKeyText();
  SendCommand(context.Context, L"XHKEY", key);
  context.SendKey = key;
}

void TFVelmoraTeacher::TCPServerExecute(net::TcpConnection& connection) {
  TContextExt& context = *ContextOf(&connection);
  const std::string read = connection.ReadLine(context.Named ? nullptr : &context.NameDeadline);
  // Split while the line is still the agent's bytes: a key is the cipher's
  // own input and stays so, every other argument is the agent's text. No
  // ANSI code page has a byte up to 32 inside a character, so the split
  // falls where it would fall in the text.
  SplitCommand(DecryptText(ByteChars(read), context.ReceiveKey), context.Command, context.Argument);
  if (context.Command == L"XHKEY") {
    context.ReceiveKey = context.Argument;
    return;
  }
  context.Argument = TextFromAgent(context.Argument);
  if (context.Command == L"NAME") {
    if (!context.Named && !RosterSafeName(context.Argument).empty()) {
      context.Named = true;
      SilentConnections.Remove(connection);
    }
    // Here rather than in the hand-over: the lookup may wait its turn.
    context.HardwareAddress = GetMacAddress(ByteChars(connection.PeerIp()));
  }
  gui::Application::Synchronize([this, &context] { HandleCommand(context); });
}

void TFVelmoraTeacher::HandleCommand(TContextExt& context) {
  if (context.Command == L"NAME") {
    // A nameless entry could not be stored: the roster file skips it.
    const std::wstring name = RosterSafeName(context.Argument);
    if (name.empty()) return;
    AddComputer(context.Context, name, context.HardwareAddress);
    SaveComputers();
    return;
  }
  if (!context.Computer) return;
  if (context.Command == L"SCSTART") {
    // The overview's answer: the frame that follows is what it waits for.
    if (context.OverviewStream) return;
    context.ViewerAsked = false;
    int width = 0, height = 0;
    if (ParseScreenSize(context.Argument, width, height) && FRemoteDesktop)
      FRemoteDesktop->StartRemoteDesktop(*context.Computer, width, height);
  } else if (context.Command == L"SCDATA") {
    ReadFrame(context, ParseFrameCount(context.Argument));
  }
}

// A frame is read and shown here on the main thread while the connection's
// thread waits. A count beyond any real frame would only serve to exhaust
// memory, so such a peer is closed instead; a count of nothing is no frame.
void TFVelmoraTeacher::ReadFrame(TContextExt& context, std::int64_t count) {
  if (count <= 0) return;
  if (count > kMaxFrameBytes) {
    context.Context->Disconnect();
    return;
  }
  if (context.OverviewStream && FOverview)
    FOverview->ShowTileFrame(*context.Computer, *context.Context, count);
  else if (FRemoteDesktop)
    FRemoteDesktop->ShowRemoteDesktopFrame(*context.Context, count);
  else
    context.Context->ReadBytes(nullptr, static_cast<size_t>(count));
}

void TFVelmoraTeacher::TCPServerDisconnect(net::TcpConnection& connection) {
  SilentConnections.Remove(connection);
  TContextExt* context = ContextOf(&connection);
  if (!ShuttingDown) {
    try {
      gui::Application::Synchronize([this, context] { ConnectionClosed(*context); });
    } catch (...) {
    }
  }
  connection.Data = nullptr;
  delete context;
}

void TFVelmoraTeacher::ConnectionClosed(TContextExt& context) {
  // Only when the entry still holds this connection: a pupil that has
  // reconnected in the meantime stays online.
  if (context.Computer && context.Computer->Connection == context.Context) {
    context.Computer->Connection = nullptr;
    if (FOverview) FOverview->ConnectionEnded(*context.Computer);
  }
  context.Computer = nullptr;
  SaveComputers();
  RefreshComputers();
}

// Each entry holds only its newest connection and each connection one entry.
void TFVelmoraTeacher::LinkComputer(TContextExt& context, TComputer& computer) {
  if (context.Computer && context.Computer != &computer && context.Computer->Connection == context.Context)
    context.Computer->Connection = nullptr;
  if (computer.Connection && computer.Connection != context.Context) {
    if (TContextExt* older = ContextOf(computer.Connection)) older->Computer = nullptr;
    if (FOverview) FOverview->ConnectionEnded(computer);
  }
  computer.Connection = context.Context;
  context.Computer = &computer;
}

void TFVelmoraTeacher::Timer1Timer() {
  const int count = ComputerCount();
  if (count == 0) return;
  KeepAliveIndex = NextKeepAliveIndex(KeepAliveIndex, count);
  TComputer& computer = ComputerAt(KeepAliveIndex);
  if (IsOnline(computer)) SendCommand(computer.Connection, L"ECHO", L"");
  RefreshComputers();
}

// On the listening thread. Addresses are answered through the main thread at
// once; names are looked up first, on the resolver's thread, so that neither
// this thread nor the window waits for a resolver that may never answer.
void TFVelmoraTeacher::UDPUDPRead(const std::string& data) {
  std::vector<sockaddr_in> addresses;
  for (const std::wstring& host : DiscoveryHosts(data)) {
    // A character outside ASCII is in no usable host.
    if (std::any_of(host.begin(), host.end(), [](wchar_t c) { return c > 127; })) continue;
    const std::string text(host.begin(), host.end());
    sockaddr_in address{};
    if (net::ParseIPv4(text, address))
      addresses.push_back(address);
    else
      Resolver.Resolve(text, [this](const sockaddr_in& found) { AnswerDiscovery({found}); });
  }
  if (!addresses.empty()) AnswerDiscovery(addresses);
}

void TFVelmoraTeacher::AnswerDiscovery(const std::vector<sockaddr_in>& addresses) {
  gui::Application::Synchronize([this, &addresses] {
    for (const sockaddr_in& address : addresses) UDP.SendTo(address, Port, "@");
  });
}
