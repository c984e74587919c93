// One pupil computer's side of the connection, without the socket: the two
// cipher keys, the announcement of our key and name, and what every teacher
// command does to the computer's state. The event loop (u_agent) feeds it
// the teacher's lines and carries out the effects it returns; tests feed it
// lines directly. Portable.
#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "agent/u_agentwire.h"

namespace agent {

// What the teacher has set on the computer.
struct PupilState {
  bool Unlocked = false;
  bool InternetBlocked = true;
  std::wstring SafeWebAddress;  // empty: the restricted browser is closed
};

// The state a computer has right after it starts.
PupilState StateAtStart(StartState start);

// What a pupil does when the teacher asks for its screen. The bad ones are
// for testing how the console copes with pupils that never answer, answer
// and then send nothing, or send pictures no decoder takes.
enum class StreamMode {
  Normal,    // answers "SCSTART W;H" and streams pictures
  Mute,      // records the request and sends nothing at all
  NoFrames,  // answers, but sends no picture
  Corrupt,   // answers and streams frames whose scan data is damaged
};
// "normal", "mute", "noframes", "corrupt".
std::optional<StreamMode> ParseStreamMode(const std::string& text);
const char* StreamModeName(StreamMode mode);

// What the connection's owner has to do after a teacher line.
enum class Effect {
  None,
  StartStream,  // the reply is already queued; frames follow at the pupil's rate
  StopStream,
  PowerOff,     // close the connection; stay away until switched on again
  Reboot,       // close the connection; come back after the restart delay
  Sleep,        // close the connection; come back when woken
  Drop,         // the line could not be decrypted; the caller only records it
};

struct ReceivedCommand {
  std::wstring Command;
  std::wstring Argument;
};

class PupilSession {
 public:
  PupilSession(std::wstring name, int width, int height) : name_(std::move(name)), width_(width), height_(height) {}

  // A fresh connection: both keys return to the initial key; ownKey is what
  // we will announce. The computer's state is kept.
  void Connected(std::wstring ownKey);

  // Handles one teacher line (hexadecimal text without its line end) and
  // appends the wire bytes of any answer to `out`.
  Effect TeacherLine(const std::string& hexLine, std::string& out);

  // The wire bytes of one line under our current send key. Announcing a key
  // with "XHKEY" switches the send key right after that line, as the
  // teacher expects; "NAME" counts as the name announcement.
  std::string Line(const std::wstring& command, const std::wstring& argument);

  // With it off, the teacher's key is taken but we announce nothing: the
  // control interface then sends every line itself.
  bool AutoAnnounce = true;
  // Whether "SCSTART" is answered at all; the owner decides what a stream
  // sends.
  StreamMode Stream = StreamMode::Normal;

  const std::wstring& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool TeacherKeyed() const { return teacherKeyed_; }
  bool Named() const { return named_; }
  const std::wstring& SendKey() const { return sendKey_; }
  const std::wstring& ReceiveKey() const { return receiveKey_; }

  PupilState State;
  bool Streaming = false;
  // The latest teacher lines, oldest first; a long run with keep-alives
  // would otherwise grow it without end.
  std::deque<ReceivedCommand> Received;
  static constexpr std::size_t kReceivedKept = 10000;

 private:
  std::wstring name_;
  int width_;
  int height_;
  std::wstring ownKey_;
  std::wstring sendKey_;
  std::wstring receiveKey_;
  bool teacherKeyed_ = false;
  bool named_ = false;
};

}  // namespace agent
