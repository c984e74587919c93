#include <gtest/gtest.h>

#include "agent/u_pupil.h"
#include "shared/tqxh2.h"
#include "teacher/u_protocol.h"

namespace agent {
namespace {

// The teacher's side of one line: the plain line under a key, as hex text.
std::string TeacherHex(const std::wstring& command, const std::wstring& argument, const std::wstring& key) {
  std::string line = EncodeLine(command, argument, key);
  return line.substr(0, line.size() - 2);
}

// The wire bytes as plain lines under the given keys, one key per line.
std::vector<std::wstring> Plain(const std::string& wire, const std::vector<std::wstring>& keys) {
  LineReader reader;
  reader.Feed(wire.data(), wire.size());
  std::vector<std::wstring> lines;
  std::string line;
  while (reader.Next(line) == LineReader::Result::Line) lines.push_back(DecodeLine(line, keys.at(lines.size())));
  return lines;
}

TEST(PupilSession, AnnouncesKeyThenNameOnlyAfterTheTeachersKey) {
  PupilSession session(L"PC07", 1024, 768);
  session.Connected(L"1A2B3C4D");
  std::string out;

  // Anything before the teacher's key is read with the initial key and
  // answered with nothing.
  EXPECT_EQ(session.TeacherLine(TeacherHex(L"ECHO", L"", kInitialKey), out), Effect::None);
  EXPECT_EQ(out, "");

  session.TeacherLine(TeacherHex(L"XHKEY", L"0F0E0D0C", kInitialKey), out);
  EXPECT_TRUE(session.TeacherKeyed());
  EXPECT_TRUE(session.Named());
  // Our key under the initial key, then the name under our key.
  EXPECT_EQ(Plain(out, {kInitialKey, L"1A2B3C4D"}), (std::vector<std::wstring>{L"XHKEY 1A2B3C4D", L"NAME PC07"}));
  EXPECT_NE(Plain(out, {kInitialKey, kInitialKey})[1], L"NAME PC07");

  // From now on the teacher's lines are read with its key only.
  out.clear();
  session.TeacherLine(TeacherHex(L"LOGIN", L"", kInitialKey), out);
  EXPECT_FALSE(session.State.Unlocked);
  session.TeacherLine(TeacherHex(L"LOGIN", L"", L"0F0E0D0C"), out);
  EXPECT_TRUE(session.State.Unlocked);

  // A second key from the teacher, under its first one, is taken without a
  // second announcement.
  session.TeacherLine(TeacherHex(L"XHKEY", L"99999999", L"0F0E0D0C"), out);
  EXPECT_EQ(out, "");
  session.TeacherLine(TeacherHex(L"LOGOUT", L"", L"99999999"), out);
  EXPECT_FALSE(session.State.Unlocked);

  // A new connection starts again from the initial key; the state stays.
  session.State.Unlocked = true;
  session.Connected(L"55556666");
  EXPECT_FALSE(session.TeacherKeyed());
  EXPECT_FALSE(session.Named());
  EXPECT_EQ(session.SendKey(), kInitialKey);
  EXPECT_EQ(session.ReceiveKey(), kInitialKey);
  EXPECT_TRUE(session.State.Unlocked);
}

TEST(PupilSession, CommandsChangeStateAndAskForEffects) {
  struct Case {
    const wchar_t* command;
    const wchar_t* argument;
    Effect effect;
    bool unlocked, blocked;
    const wchar_t* safeWeb;
  };
  // Applied in order to one session that starts locked with internet blocked.
  const Case cases[] = {
      {L"LOGIN", L"", Effect::None, true, true, L""},
      {L"FWSTOP", L"", Effect::None, true, false, L""},
      {L"SAFEWEB", L"http://school.test/page;1", Effect::None, true, false, L"http://school.test/page;1"},
      {L"ECHO", L"", Effect::None, true, false, L"http://school.test/page;1"},
      {L"login", L"", Effect::None, true, false, L"http://school.test/page;1"},  // words are case-sensitive
      {L"LOGOUT", L"", Effect::None, false, false, L"http://school.test/page;1"},
      {L"SAFEWEB", L"", Effect::None, false, false, L""},
      {L"FWSTART", L"", Effect::None, false, true, L""},
      {L"NONSENSE", L"x", Effect::None, false, true, L""},
      {L"SHUTDOWN", L"", Effect::PowerOff, false, true, L""},
      {L"REBOOT", L"", Effect::Reboot, false, true, L""},
      {L"SUSPEND", L"", Effect::Sleep, false, true, L""},
      {L"SCSTOP", L"", Effect::StopStream, false, true, L""},
  };
  PupilSession session(L"PC07", 800, 600);
  session.Connected(L"KEY");
  std::string out;
  session.TeacherLine(TeacherHex(L"XHKEY", L"T", kInitialKey), out);
  for (const auto& c : cases) {
    out.clear();
    EXPECT_EQ(session.TeacherLine(TeacherHex(c.command, c.argument, L"T"), out), c.effect) << c.command;
    EXPECT_EQ(session.State.Unlocked, c.unlocked) << c.command;
    EXPECT_EQ(session.State.InternetBlocked, c.blocked) << c.command;
    EXPECT_EQ(session.State.SafeWebAddress, c.safeWeb) << c.command;
    EXPECT_EQ(out, "") << c.command;
    EXPECT_EQ(session.Received.back().Command, c.command);
    EXPECT_EQ(session.Received.back().Argument, c.argument);
  }
}

TEST(PupilSession, ScreenRequestIsAnsweredWithTheScreenSize) {
  PupilSession session(L"PC07", 1920, 1080);
  session.Connected(L"KEY");
  std::string out;
  session.TeacherLine(TeacherHex(L"XHKEY", L"T", kInitialKey), out);
  out.clear();
  EXPECT_EQ(session.TeacherLine(TeacherHex(L"SCSTART", L"", L"T"), out), Effect::StartStream);
  EXPECT_TRUE(session.Streaming);
  const std::vector<std::wstring> sent = Plain(out, {L"KEY"});
  ASSERT_EQ(sent, std::vector<std::wstring>{L"SCSTART 1920;1080"});
  // The teacher's own reading of the answer the session sent.
  int width = 0, height = 0;
  EXPECT_TRUE(ParseScreenSize(sent[0].substr(sent[0].find(L' ') + 1), width, height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  out.clear();
  EXPECT_EQ(session.TeacherLine(TeacherHex(L"SCSTOP", L"", L"T"), out), Effect::StopStream);
  EXPECT_FALSE(session.Streaming);

  // A mute pupil takes the request in and answers nothing; the other bad
  // modes answer like a sound pupil, only their frames differ.
  for (const auto mode : {StreamMode::Mute, StreamMode::NoFrames, StreamMode::Corrupt}) {
    session.Stream = mode;
    out.clear();
    const bool mute = mode == StreamMode::Mute;
    EXPECT_EQ(session.TeacherLine(TeacherHex(L"SCSTART", L"", L"T"), out), mute ? Effect::None : Effect::StartStream);
    EXPECT_EQ(session.Received.back().Command, L"SCSTART");
    EXPECT_EQ(session.Streaming, !mute) << StreamModeName(mode);
    EXPECT_EQ(out.empty(), mute) << StreamModeName(mode);
    session.TeacherLine(TeacherHex(L"SCSTOP", L"", L"T"), out);
  }
}

TEST(PupilSession, KeepsOnlyTheLatestReceivedCommands) {
  PupilSession session(L"PC07", 640, 480);
  session.Connected(L"KEY");
  std::string out;
  const std::string echo = TeacherHex(L"ECHO", L"", kInitialKey);
  for (std::size_t i = 0; i < PupilSession::kReceivedKept + 5; ++i) session.TeacherLine(echo, out);
  session.TeacherLine(TeacherHex(L"LOGIN", L"", kInitialKey), out);
  EXPECT_EQ(session.Received.size(), PupilSession::kReceivedKept);
  EXPECT_EQ(session.Received.back().Command, L"LOGIN");
}

TEST(PupilSession, EmptyTeacherKeyMakesLaterLinesUnreadable) {
  PupilSession session(L"PC07", 640, 480);
  session.Connected(L"KEY");
  std::string out;
  session.TeacherLine(TeacherHex(L"XHKEY", L"", kInitialKey), out);
  EXPECT_EQ(session.TeacherLine("4142", out), Effect::Drop);
  // An empty line has nothing to decrypt and is just an empty command.
  EXPECT_EQ(session.TeacherLine("", out), Effect::None);
}

TEST(PupilSession, ManualAnnouncementAndOurOwnKeyChanges) {
  PupilSession session(L"PC07", 640, 480);
  session.AutoAnnounce = false;
  session.Connected(L"KEY");
  std::string out;
  session.TeacherLine(TeacherHex(L"XHKEY", L"T", kInitialKey), out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(session.TeacherKeyed());
  EXPECT_FALSE(session.Named());

  // Every "XHKEY" we send switches our key after that line.
  std::string wire = session.Line(L"XHKEY", L"K1");
  wire += session.Line(L"XHKEY", L"K2");
  wire += session.Line(L"NAME", L"Other");
  EXPECT_EQ(Plain(wire, {kInitialKey, L"K1", L"K2"}),
            (std::vector<std::wstring>{L"XHKEY K1", L"XHKEY K2", L"NAME Other"}));
  EXPECT_TRUE(session.Named());
}

TEST(StateAtStart, FollowsTheStartSetting) {
  EXPECT_FALSE(StateAtStart(StartState::Locked).Unlocked);
  EXPECT_TRUE(StateAtStart(StartState::Locked).InternetBlocked);
  EXPECT_TRUE(StateAtStart(StartState::NoInternet).Unlocked);
  EXPECT_TRUE(StateAtStart(StartState::NoInternet).InternetBlocked);
  EXPECT_TRUE(StateAtStart(StartState::Open).Unlocked);
  EXPECT_FALSE(StateAtStart(StartState::Open).InternetBlocked);
  EXPECT_EQ(StateAtStart(StartState::Open).SafeWebAddress, L"");
}

}  // namespace
}  // namespace agent
