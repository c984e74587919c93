/*
 * Decodes each teacher line under the current receive key, records it in a bounded history and
 * dispatches on its command, either changing the pupil state or returning an effect for the owner
 * to carry out. Outgoing lines go through Line, which encrypts under the send key and switches
 * that key after an XHKEY announcement. Connected must run for every new connection so that both
 * keys restart from the initial key before the first teacher line arrives.
 */
#include "agent/u_pupil.h"

#include <stdexcept>

#include "teacher/u_common.h"
#include "teacher/u_protocol.h"

namespace agent {

// Locked is the only start that leaves the computer locked, and Open the only one with the
// internet unblocked; any other start gives an unlocked computer with the internet blocked.
PupilState StateAtStart(StartState start) {
  PupilState state;
  state.Unlocked = start != StartState::Locked;
  state.InternetBlocked = start != StartState::Open;
  return state;
}

// The text must equal a name exactly, so "Mute" or "mute " gives nullopt.
std::optional<StreamMode> ParseStreamMode(const std::string& text) {
  for (const auto mode : {StreamMode::Normal, StreamMode::Mute, StreamMode::NoFrames, StreamMode::Corrupt})
    if (text == StreamModeName(mode)) return mode;
  return std::nullopt;
}

// Normal breaks out to the shared fallback, so a value outside the enumerators also reads
// "normal".
const char* StreamModeName(StreamMode mode) {
  switch (mode) {
    case StreamMode::Mute: return "mute";
    case StreamMode::NoFrames: return "noframes";
    case StreamMode::Corrupt: return "corrupt";
    case StreamMode::Normal: break;
  }
  return "normal";
}

// Streaming is cleared because a stream does not outlive its connection.
void PupilSession::Connected(std::wstring ownKey) {
  ownKey_ = std::move(ownKey);
  sendKey_ = kInitialKey;
  receiveKey_ = kInitialKey;
  teacherKeyed_ = false;
  named_ = false;
  Streaming = false;
}

std::string PupilSession::Line(const std::wstring& command, const std::wstring& argument) {
  // Encoded before the switch, so the XHKEY line itself uses the old key and only the lines after
  // it use the new one.
  std::string wire = EncodeLine(command, argument, sendKey_);
  if (command == L"XHKEY") sendKey_ = argument;
  if (command == L"NAME") named_ = true;
  return wire;
}

Effect PupilSession::TeacherLine(const std::string& hexLine, std::string& out) {
  std::wstring plain;
  try {
    // Only invalid_argument is caught; any other exception from decoding reaches the caller.
    plain = DecodeLine(hexLine, receiveKey_);
  } catch (const std::invalid_argument&) {
    return Effect::Drop;  // the teacher gave us an empty key
  }
  std::wstring command, argument;
  SplitCommand(plain, command, argument);
  // Every decoded line is recorded, known or not, before dispatch; past kReceivedKept entries the
  // oldest is dropped, so at most 10000 are kept.
  Received.push_back({command, argument});
  if (Received.size() > kReceivedKept) Received.pop_front();

  // The receive key switches right after the line that carries it. Only the first XHKEY on a
  // connection triggers our announcement; a later one only rekeys.
  if (command == L"XHKEY") {
    receiveKey_ = argument;
    const bool first = !teacherKeyed_;
    teacherKeyed_ = true;
    if (first && AutoAnnounce) {
      // Order matters: our XHKEY goes out under the initial key and then switches sendKey_, so the
      // NAME line is already encrypted with ownKey_.
      out += Line(L"XHKEY", ownKey_);
      out += Line(L"NAME", name_);
    }
  } else if (command == L"LOGIN") {
    State.Unlocked = true;
  } else if (command == L"LOGOUT") {
    State.Unlocked = false;
  } else if (command == L"FWSTART") {
    State.InternetBlocked = true;
  } else if (command == L"FWSTOP") {
    State.InternetBlocked = false;
  } else if (command == L"SAFEWEB") {
    State.SafeWebAddress = argument;
  } else if (command == L"SHUTDOWN") {
    return Effect::PowerOff;
  } else if (command == L"REBOOT") {
    return Effect::Reboot;
  } else if (command == L"SUSPEND") {
    return Effect::Sleep;
  } else if (command == L"SCSTART") {
    // Mute leaves Streaming false and returns None, so the owner never starts a stream.
    if (Stream == StreamMode::Mute) return Effect::None;
    // A 1024 by 768 pupil answers "SCSTART 1024;768"; it is queued in out before StartStream tells
    // the owner to send frames.
    out += Line(L"SCSTART", std::to_wstring(width_) + L";" + std::to_wstring(height_));
    Streaming = true;
    return Effect::StartStream;
  } else if (command == L"SCSTOP") {
    Streaming = false;
    return Effect::StopStream;
  }
  // "ECHO" is only the keep-alive, and a command we do not know changes
  // nothing: both are recorded and otherwise ignored.
  return Effect::None;
}

}  // namespace agent
