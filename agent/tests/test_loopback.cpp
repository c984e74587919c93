// The simulator against a fake teacher on 127.0.0.1, driven through the
// control interface as a functional test drives the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "agent/u_control.h"
#include "fake_teacher.h"
#include "jpeg_check.h"
#include "shared/tqxh2.h"
#include "teacher/u_protocol.h"

namespace agent {
namespace {

using namespace std::chrono_literals;

constexpr int kWait = 5000;  // ms; generous for sanitizer builds on a busy machine

AgentOptions FastOptions(std::uint16_t port) {
  AgentOptions options;
  options.Port = port;
  options.RetryMs = 50;
  options.RetryLimit = 200;
  options.RebootMs = 300;
  options.FrameCycle = 6;
  return options;
}

class Loopback : public testing::Test {
 protected:
  void SetUp() override { Restart(FastOptions(teacher_.Port())); }
  void TearDown() override {
    control_.reset();
    agent_.reset();
    std::remove(logPath_.c_str());
  }

  void Restart(const AgentOptions& options) {
    control_.reset();
    agent_ = std::make_unique<Agent>(options);
    std::string error;
    ASSERT_TRUE(agent_->Start(error)) << error;
    control_ = std::make_unique<ControlInterpreter>(*agent_);
  }

  std::string Do(const std::string& line) {
    bool quit = false;
    return control_->Execute(line, quit);
  }

  void Ok(const std::string& line) {
    const std::string reply = Do(line);
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
  }

  PupilSnapshot State(const std::string& name) { return agent_->Snapshot(name).value(); }

  // The event log goes to a file of the test's own.
  void RestartWithLog() {
    AgentOptions options = FastOptions(teacher_.Port());
    options.LogPath = logPath_;
    Restart(options);
  }

  // The logged lines of one event, after the agent has stopped and so
  // written everything.
  std::vector<std::string> LoggedEvents(const std::string& event) {
    agent_->Stop();
    std::ifstream file(logPath_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
      if (line.find(",\"event\":\"" + event + "\"") != std::string::npos) lines.push_back(line);
    return lines;
  }

  // One "SCDATA n" line and its n bytes; none when they do not come in time.
  static std::optional<std::string> ReadFrame(TeacherConnection& connection) {
    const auto line = connection.ReadPlain(kWait);
    if (!line || line->rfind(L"SCDATA ", 0) != 0) return std::nullopt;
    const std::int64_t count = ParseFrameCount(line->substr(7));
    if (count <= 0) return std::nullopt;
    return connection.ReadBytes(static_cast<std::size_t>(count), kWait);
  }

  // Accepts the pupil's connection and runs the key exchange as the teacher
  // does; the returned connection reads and writes under the new keys.
  TeacherConnection Handshake(const std::string& name, const std::wstring& teacherKey = L"5E1F0A2B") {
    auto connection = teacher_.Accept(kWait);
    if (!connection) throw std::runtime_error(name + " did not connect");
    connection->SendKey(teacherKey);
    const auto key = connection->ReadPlain(kWait);
    const auto named = connection->ReadPlain(kWait);
    EXPECT_EQ(key.value_or(L"").substr(0, 6), L"XHKEY ");
    EXPECT_EQ(named.value_or(L""), L"NAME " + ByteChars(name));
    EXPECT_EQ(Do("wait-connected " + name + " " + std::to_string(kWait)), "ok connected " + name);
    return std::move(*connection);
  }

  FakeTeacher teacher_;
  // Of this process: the same tests may run in other build trees at once.
  const std::string logPath_ = testing::TempDir() + "agent-" + std::to_string(getpid()) + "-" +
                               testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
  std::unique_ptr<Agent> agent_;
  std::unique_ptr<ControlInterpreter> control_;
};

TEST_F(Loopback, KeyExchangeLinesInOrder) {
  Ok("add PC07 source=127.0.0.7 key=1A2B3C4D");
  Ok("connect PC07");
  auto connection = teacher_.Accept(kWait);
  ASSERT_TRUE(connection);
  // Each pupil has its own address: the teacher finds its hardware address by it.
  EXPECT_EQ(connection->PeerAddress(), "127.0.0.7");
  // The pupil speaks only after the teacher's key.
  EXPECT_TRUE(connection->SilentFor(200));
  EXPECT_NE(Do("state PC07").find("phase=online connected=no"), std::string::npos);

  connection->SendKey(L"5E1F0A2B");
  const auto first = connection->ReadLine(kWait);
  const auto second = connection->ReadLine(kWait);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(DecodeLine(*first, kInitialKey), L"XHKEY 1A2B3C4D");
  EXPECT_EQ(DecodeLine(*second, L"1A2B3C4D"), L"NAME PC07");
  EXPECT_EQ(Do("wait-connected PC07 5000"), "ok connected PC07");

  // After its key the teacher must use it: a line under the initial key is
  // noise to the pupil, not a command.
  connection->SendBytes(EncodeLine(L"LOGIN", L"", kInitialKey));
  connection->Send(L"ECHO");
  EXPECT_EQ(Do("wait-received PC07 ECHO 5000"), "ok \"ECHO\"");
  const auto received = State("PC07").Received;
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], "XHKEY 5E1F0A2B");
  EXPECT_NE(received[1], "LOGIN");
  EXPECT_FALSE(State("PC07").State.Unlocked);
}

TEST_F(Loopback, StateCommandsChangeThePupil) {
  Ok("add PC07 source=127.0.0.7");
  Ok("connect PC07");
  TeacherConnection connection = Handshake("PC07");
  struct Step {
    const wchar_t* command;
    const wchar_t* argument;
    const char* stateText;  // the state reply from "lock=" to "streaming="
  };
  const Step steps[] = {
      {L"LOGIN", L"", "lock=unlocked internet=blocked safeweb=\"\" streaming"},
      {L"FWSTOP", L"", "lock=unlocked internet=allowed safeweb=\"\" streaming"},
      {L"LOGOUT", L"", "lock=locked internet=allowed safeweb=\"\" streaming"},
      {L"SAFEWEB", L"http://school.test/a b", "lock=locked internet=allowed safeweb=\"http://school.test/a b\" streaming"},
      {L"FWSTART", L"", "lock=locked internet=blocked safeweb=\"http://school.test/a b\" streaming"},
      {L"SAFEWEB", L"", "lock=locked internet=blocked safeweb=\"\" streaming"},
      {L"ECHO", L"", "lock=locked internet=blocked safeweb=\"\" streaming"},
  };
  for (const auto& step : steps) {
    Ok("clear PC07");
    connection.Send(step.command, step.argument);
    const std::string command = CharBytes(step.command);
    EXPECT_EQ(Do("wait-received PC07 " + command + " 5000"), "ok " + Quote(CommandEntry(step.command, step.argument)));
    EXPECT_NE(Do("state PC07").find(step.stateText), std::string::npos) << command << ": " << Do("state PC07");
  }
  EXPECT_NE(Do("state PC07").find("phase=online connected=yes"), std::string::npos);
}

TEST_F(Loopback, ScreenStreamOfJpegFrames) {
  Ok("add PC07 source=127.0.0.7 screen=320x200 fps=25");
  Ok("connect PC07");
  TeacherConnection connection = Handshake("PC07");
  connection.Send(L"SCSTART");
  EXPECT_EQ(connection.ReadPlain(kWait).value_or(L""), L"SCSTART 320;200");

  std::vector<std::string> frames;
  for (int i = 0; i < 3; ++i) {
    const auto line = connection.ReadPlain(kWait);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->substr(0, 7), L"SCDATA ");
    const std::int64_t count = ParseFrameCount(line->substr(7));
    ASSERT_GT(count, 0);
    const auto bytes = connection.ReadBytes(static_cast<std::size_t>(count), kWait);
    ASSERT_TRUE(bytes);
    DecodedPicture picture;
    ASSERT_TRUE(DecodeJpeg(*bytes, picture)) << "frame " << i;
    EXPECT_EQ(picture.Width, 320);
    EXPECT_EQ(picture.Height, 200);
    frames.push_back(*bytes);
  }
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);

  connection.Send(L"SCSTOP");
  Ok("wait-received PC07 SCSTOP 5000");
  // A frame already on its way may still come, whole; then nothing.
  for (int i = 0; i < 3 && !connection.SilentFor(300); ++i) {
    const auto line = connection.ReadPlain(kWait);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->substr(0, 7), L"SCDATA ");
    ASSERT_TRUE(connection.ReadBytes(static_cast<std::size_t>(ParseFrameCount(line->substr(7))), kWait));
  }
  EXPECT_TRUE(connection.SilentFor(300));
  EXPECT_FALSE(State("PC07").Streaming);

  // Asked again, it answers again and streams on.
  connection.Send(L"SCSTART");
  EXPECT_EQ(connection.ReadPlain(kWait).value_or(L""), L"SCSTART 320;200");
  EXPECT_EQ(connection.ReadPlain(kWait).value_or(L"").substr(0, 7), L"SCDATA ");
}

TEST_F(Loopback, QuickScreenCyclesBringOneFrameEachAtOnce) {
  // As the classroom overview asks: start, take the answer and one
  // picture, stop; again and again on one connection. At one frame a
  // second, a first frame that waited for its turn (or, on the first
  // cycle, for a wake-up after the encoder) would take about a second.
  RestartWithLog();
  Ok("add PC07 source=127.0.0.7 screen=320x200 fps=1 colour=3366FF");
  Ok("connect PC07");
  TeacherConnection connection = Handshake("PC07");
  constexpr int kCycles = 40;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    connection.Send(L"SCSTART");
    ASSERT_EQ(connection.ReadPlain(kWait).value_or(L""), L"SCSTART 320;200") << cycle;
    const auto answered = std::chrono::steady_clock::now();
    const auto frame = ReadFrame(connection);
    ASSERT_TRUE(frame) << cycle;
    EXPECT_LT(std::chrono::steady_clock::now() - answered, 700ms) << cycle;
    DecodedPicture picture;
    ASSERT_TRUE(DecodeJpeg(*frame, picture)) << cycle;
    const std::uint8_t* middle = &picture.Rgb[(100 * 320 + 160) * 3];
    EXPECT_NEAR(middle[0], 0x33, 3);
    EXPECT_NEAR(middle[1], 0x66, 3);
    EXPECT_NEAR(middle[2], 0xFF, 3);
    connection.Send(L"SCSTOP");
  }
  connection.Send(L"ECHO");
  Ok("wait-received PC07 ECHO 5000");
  // The next frame would have been due a second after the last start.
  EXPECT_TRUE(connection.SilentFor(1500));
  const PupilSnapshot state = State("PC07");
  EXPECT_FALSE(state.Streaming);
  EXPECT_EQ(state.FramesSent, static_cast<std::uint64_t>(kCycles));
  EXPECT_EQ(state.FramesSkipped, 0u);

  // The log shows each cycle as on, then off.
  const auto events = LoggedEvents("stream");
  ASSERT_EQ(events.size(), 2u * kCycles);
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_NE(events[i].find(i % 2 == 0 ? "\"state\":\"on\",\"mode\":\"normal\"" : "\"state\":\"off\""),
              std::string::npos)
        << events[i];
}

TEST_F(Loopback, BadPupilsAnswerAndStreamAsTheirModeSays) {
  RestartWithLog();
  Ok("add PC07 source=127.0.0.7 screen=320x200 fps=20 stream=mute");
  Ok("connect PC07");
  TeacherConnection connection = Handshake("PC07");

  // Mute: the request is taken in and nothing comes back.
  connection.Send(L"SCSTART");
  Ok("wait-received PC07 SCSTART 5000");
  EXPECT_TRUE(connection.SilentFor(300));
  EXPECT_FALSE(State("PC07").Streaming);
  connection.Send(L"SCSTOP");

  // No frames: the answer, then nothing.
  EXPECT_EQ(Do("stream PC07 noframes"), "ok stream PC07 noframes");
  connection.Send(L"SCSTART");
  EXPECT_EQ(connection.ReadPlain(kWait).value_or(L""), L"SCSTART 320;200");
  EXPECT_TRUE(connection.SilentFor(300));
  EXPECT_TRUE(State("PC07").Streaming);

  // Corrupt, from now on: frames come at once, look like JPEG pictures of
  // a plausible size, no strict decoder takes them, and every "SCDATA n"
  // is followed by exactly n bytes, or the next line would not read.
  Ok("stream PC07 corrupt");
  for (int i = 0; i < 3; ++i) {
    const auto frame = ReadFrame(connection);
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->substr(0, 2), "\xFF\xD8");
    EXPECT_GT(frame->size(), 500u);
    DecodedPicture picture;
    EXPECT_FALSE(DecodeJpeg(*frame, picture)) << i;
  }
  // Back to normal, the stream goes on with sound pictures (one damaged
  // one may still be on its way).
  Ok("stream PC07 normal");
  bool sound = false;
  for (int i = 0; i < 3 && !sound; ++i) {
    const auto frame = ReadFrame(connection);
    ASSERT_TRUE(frame) << i;
    DecodedPicture picture;
    sound = DecodeJpeg(*frame, picture);
  }
  EXPECT_TRUE(sound);
  EXPECT_NE(Do("state PC07").find(" stream=normal colour=-"), std::string::npos);

  // A mute request starts no stream, a changed mode none either; the end
  // of the connection ends the stream.
  Ok("disconnect PC07");
  const auto events = LoggedEvents("stream");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find("\"state\":\"on\",\"mode\":\"noframes\""), std::string::npos) << events[0];
  EXPECT_NE(events[1].find("\"state\":\"off\""), std::string::npos) << events[1];
  EXPECT_EQ(LoggedEvents("stream-mode").size(), 3u);
}

TEST_F(Loopback, PowerCommandsEndTheConnection) {
  struct Case {
    const wchar_t* command;
    const char* phase;
    bool comesBackAlone;
    bool keepsState;
  };
  const Case cases[] = {
      {L"SHUTDOWN", "off", false, false},
      {L"SUSPEND", "asleep", false, true},
      {L"REBOOT", "rebooting", true, false},
  };
  Ok("add PC07 source=127.0.0.7 start=locked");
  Ok("connect PC07");
  std::optional<TeacherConnection> connection = Handshake("PC07");
  for (const auto& c : cases) {
    const std::string command = CharBytes(c.command);
    connection->Send(L"LOGIN");
    Ok("wait-received PC07 LOGIN 5000");
    connection->Send(c.command);
    EXPECT_TRUE(connection->ClosedWithin(kWait)) << command;
    EXPECT_EQ(State("PC07").Phase, c.phase) << command;
    if (!c.comesBackAlone) {
      EXPECT_FALSE(teacher_.Accept(300)) << command << ": came back by itself";
      EXPECT_EQ(Do("connect PC07").rfind("error", 0), 0u) << command;
      Ok("wake PC07");
    }
    connection.reset();
    connection.emplace(Handshake("PC07"));
    EXPECT_EQ(State("PC07").State.Unlocked, c.keepsState) << command;
  }
  EXPECT_EQ(State("PC07").Connects, 4u);
}

TEST_F(Loopback, ComesBackWhenTheTeacherDoes) {
  Ok("add PC07 source=127.0.0.7");
  Ok("connect PC07");
  {
    TeacherConnection connection = Handshake("PC07");
  }  // the teacher closes the connection
  TeacherConnection again = Handshake("PC07");
  EXPECT_EQ(State("PC07").Connects, 2u);

  // A teacher that starts after the pupil: a port where nobody listens yet.
  std::uint16_t port = 0;
  {
    FakeTeacher probe;
    port = probe.Port();
  }
  Ok("add PC08 source=127.0.0.8 port=" + std::to_string(port));
  Ok("connect PC08");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(State("PC08").Phase == "waiting" || State("PC08").Phase == "connecting", true) << State("PC08").Phase;
  FakeTeacher late(port);
  auto connection = late.Accept(kWait);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->PeerAddress(), "127.0.0.8");
}

TEST_F(Loopback, GivesUpAfterTheRetryLimit) {
  AgentOptions options = FastOptions(teacher_.Port());
  options.RetryLimit = 3;
  options.RetryMs = 20;
  std::uint16_t port = 0;
  {
    FakeTeacher probe;
    port = probe.Port();
  }
  options.Port = port;
  Restart(options);
  Ok("add PC07 source=127.0.0.7");
  Ok("connect PC07");
  for (int i = 0; i < 100 && State("PC07").Phase != "idle"; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(State("PC07").Phase, "idle");
}

TEST_F(Loopback, FindsTheTeacherByDiscovery) {
  ASSERT_TRUE(teacher_.OpenDiscovery());
  Ok("add PC09 source=127.0.0.9 discover=127.0.0.1");
  Ok("connect PC09");
  std::string from;
  const auto request = teacher_.ReceiveDatagram(kWait, from);
  ASSERT_TRUE(request);
  EXPECT_EQ(from, "127.0.0.9");
  EXPECT_EQ(DiscoveryHosts(*request), std::vector<std::wstring>{L"127.0.0.9"});
  // Unanswered, it asks again.
  ASSERT_TRUE(teacher_.ReceiveDatagram(kWait, from));
  EXPECT_EQ(State("PC09").Phase, "discovering");
  teacher_.Answer("127.0.0.9", teacher_.Port());
  auto connection = teacher_.Accept(kWait);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->PeerAddress(), "127.0.0.9");
}

TEST_F(Loopback, HostileBytesOnRequest) {
  Ok("add PC07 source=127.0.0.7 key=K");
  Ok("connect PC07");
  TeacherConnection connection = Handshake("PC07");
  // A frame count without its bytes, and bytes that are no line of ours.
  Ok("send PC07 SCDATA 10");
  EXPECT_EQ(connection.ReadPlain(kWait).value_or(L""), L"SCDATA 10");
  EXPECT_EQ(Do("raw PC07 5A5A0D0A"), "ok raw PC07 4");
  EXPECT_EQ(connection.ReadLine(kWait).value_or(""), "ZZ");
  // A pupil that vanishes in the middle of a frame.
  Ok("frame PC07 cut=100");
  const auto line = connection.ReadPlain(kWait);
  ASSERT_TRUE(line);
  EXPECT_GT(ParseFrameCount(line->substr(7)), 100);
  EXPECT_TRUE(connection.ReadBytes(100, kWait));
  EXPECT_TRUE(connection.ClosedWithin(kWait));
  // It comes back like after any lost connection.
  TeacherConnection again = Handshake("PC07");
}

TEST_F(Loopback, OverlongTeacherLineDropsTheConnection) {
  Ok("add PC07 source=127.0.0.7");
  Ok("connect PC07");
  TeacherConnection connection = Handshake("PC07");
  connection.SendBytes(std::string(kMaxLineBytes + 100, 'A'));
  EXPECT_TRUE(connection.ClosedWithin(kWait));
  TeacherConnection again = Handshake("PC07");
}

TEST_F(Loopback, ManyPupilsEachFromItsOwnAddress) {
  constexpr int kPupils = 300;
  CommandLine commandLine;
  commandLine.Pupils = kPupils;
  commandLine.SourceBase = "127.0.3.1";
  std::string error;
  std::map<std::string, std::string> sourceOf;
  for (const auto& config : BatchPupils(commandLine, error)) {
    ASSERT_TRUE(agent_->Add(config, error)) << error;
    sourceOf[config.Name] = config.Source;
  }
  for (const auto& [name, source] : sourceOf) ASSERT_TRUE(agent_->Connect(name, error)) << error;

  std::vector<TeacherConnection> connections;
  std::set<std::string> named;
  for (int i = 0; i < kPupils; ++i) {
    auto connection = teacher_.Accept(kWait);
    ASSERT_TRUE(connection) << "after " << i;
    connection->SendKey(L"00000001");
    ASSERT_TRUE(connection->ReadPlain(kWait));
    const std::wstring name = connection->ReadPlain(kWait).value_or(L"NAME ?").substr(5);
    EXPECT_EQ(connection->PeerAddress(), sourceOf[CharBytes(name)]) << CharBytes(name);
    named.insert(CharBytes(name));
    connections.push_back(std::move(*connection));
  }
  EXPECT_EQ(named.size(), static_cast<std::size_t>(kPupils));
  EXPECT_TRUE(agent_->WaitAllConnected(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(Do("summary"), "ok pupils=300 online=300 connected=300 streaming=0");
}

}  // namespace
}  // namespace agent
