/*
 * Unit tests for the agent's control layer: command-line parsing, building a batch of pupils,
 * per-pupil key=value attributes and the one-line replies of ControlInterpreter. The interpreter
 * test runs its commands in order against one unstarted Agent, so earlier lines create the pupils
 * later lines refer to.
 */
#include <gtest/gtest.h>

#include <set>

#include "agent/u_control.h"

namespace agent {
namespace {

TEST(CommandLineOptions, Valid) {
  CommandLine c;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--teacher", "127.0.0.1", "--classroom", "12", "--pupils", "24", "--name-prefix",
                                "LAB", "--source-base", "127.0.1.1", "--mix", "--screen", "1920x1080", "--fps", "60",
                                "--retry-ms", "250", "--retry-limit", "40", "--log", "events.jsonl",
                                "--exit-when-connected", "--frame-cycle", "8", "--cache-mb", "32", "--colour-screens"},
                               c, error))
      << error;
  // The port is not given on the command line here; it comes from --classroom 12.
  EXPECT_EQ(c.Agent.Port, 55120);  // the classroom rule
  EXPECT_EQ(c.Pupils, 24);
  EXPECT_EQ(c.NamePrefix, "LAB");
  EXPECT_TRUE(c.Mix);
  EXPECT_EQ(std::make_pair(c.Width, c.Height), std::make_pair(1920, 1080));
  EXPECT_EQ(c.Fps, 60);
  EXPECT_EQ(c.Agent.RetryMs, 250);
  EXPECT_EQ(c.Agent.RetryLimit, 40);
  EXPECT_EQ(c.Agent.LogPath, "events.jsonl");
  EXPECT_TRUE(c.ReportConnected);  // exiting when connected reports it first
  EXPECT_EQ(c.Agent.FrameCycle, 8u);
  // --cache-mb is in mebibytes: 32 << 20 is 33554432 bytes.
  EXPECT_EQ(c.Agent.CacheBytes, std::size_t{32} << 20);
  EXPECT_TRUE(c.ColourScreens);
}

TEST(CommandLineOptions, Refused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--pupils"},           {"--pupils", "0"},          {"--pupils", "ten"},    {"--port", "65536"},
      {"--classroom", "100"}, {"--screen", "1920*1080"},  {"--start", "unlocked"}, {"--source-base", "127.0.1"},
      {"--fps", "0"},         {"--quality", "101"},       {"--frobnicate"},
  };
  // Every refused case must also leave a non-empty error message.
  for (const auto& arguments : cases) {
    CommandLine c;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(arguments, c, error)) << arguments[0];
    EXPECT_FALSE(error.empty()) << arguments[0];
  }
}

TEST(BatchPupils, NamesAddressesAndMix) {
  CommandLine c;
  c.Pupils = 5;
  c.SourceBase = "127.0.1.253";
  c.Mix = true;
  std::string error;
  const auto pupils = BatchPupils(c, error);
  ASSERT_EQ(pupils.size(), 5u) << error;
  const char* names[] = {"PC01", "PC02", "PC03", "PC04", "PC05"};
  const char* sources[] = {"127.0.1.253", "127.0.1.254", "127.0.2.1", "127.0.2.2", "127.0.2.3"};
  for (std::size_t i = 0; i < pupils.size(); ++i) {
    EXPECT_EQ(pupils[i].Name, names[i]);
    EXPECT_EQ(pupils[i].Source, sources[i]);
  }
  std::set<StartState> starts;
  for (const auto& pupil : pupils) starts.insert(pupil.Start);
  // With Mix set, five pupils must between them use all three start states.
  EXPECT_EQ(starts.size(), 3u);

  // The number is zero-padded to the width of the count: four digits for 1000, two for 9.
  EXPECT_EQ(BatchName("PC", 7, 1000), "PC0007");
  EXPECT_EQ(BatchName("PC", 7, 9), "PC07");

  c.SourceBase = "127.255.255.250";
  c.Pupils = 10;
  EXPECT_TRUE(BatchPupils(c, error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(BatchPupils, ColourScreensFromTheDocumentedPalette) {
  CommandLine c;
  // 211 pupils so the last one shows the palette wrapping back to the first colour.
  c.Pupils = 211;
  std::string error;
  EXPECT_FALSE(BatchPupils(c, error).front().Fill);
  c.ColourScreens = true;
  const auto pupils = BatchPupils(c, error);
  ASSERT_EQ(pupils.size(), 211u) << error;
  // The first ones as the README lists them.
  const char* first[] = {"66CC33", "FF6666", "660099", "3366FF", "CC3300", "00FF33", "999966", "003399"};
  for (std::size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(FormatColour(pupils[i].Fill.value()), first[i]);
  // 210 colours, none grey (an empty tile could look like it), each apart
  // from every other by a whole cube step in some channel; then again.
  std::set<Rgb> seen;
  for (std::size_t i = 0; i < 210; ++i) {
    const Rgb colour = pupils[i].Fill.value();
    EXPECT_FALSE(colour.R == colour.G && colour.G == colour.B) << i;
    // Channels on multiples of 0x33 allow six levels each, 216 colours; leaving out the six greys
    // gives 210.
    EXPECT_TRUE(colour.R % 0x33 == 0 && colour.G % 0x33 == 0 && colour.B % 0x33 == 0) << i;
    seen.insert(colour);
  }
  EXPECT_EQ(seen.size(), 210u);
  EXPECT_EQ(pupils[210].Fill, pupils[0].Fill);
}

TEST(PupilAttributes, Cases) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    bool ok;
  };
  // The first case sets every accepted key at once and is checked field by field below;
  // "handshake=manual" turns AutoAnnounce off.
  const Case cases[] = {
      {{{"source", "127.0.0.7"}, {"screen", "800x600"}, {"fps", "30"}, {"key", "ABC"}, {"start", "open"},
        {"port", "55010"}, {"discover", "127.0.0.1"}, {"handshake", "manual"}, {"mac", "00-1A-2B-3C-4D-5E"},
        {"colour", "ff8000"}, {"stream", "noframes"}},
       true},
      {{{"source", "localhost"}}, false},
      {{{"screen", "800"}}, false},
      {{{"fps", "0"}}, false},
      {{{"key", ""}}, false},
      {{{"start", "3"}}, false},
      {{{"handshake", "later"}}, false},
      {{{"mac", "00-1A"}}, false},
      {{{"colour", "red"}}, false},
      {{{"colour", "FF80000"}}, false},
      {{{"stream", "silent"}}, false},
      {{{"color", "FF8000"}}, false},
  };
  for (const auto& c : cases) {
    PupilConfig config;
    std::string error;
    EXPECT_EQ(ApplyPupilAttributes(c.attributes, config, error), c.ok) << c.attributes[0].first;
    if (c.ok) {
      EXPECT_EQ(config.Source, "127.0.0.7");
      EXPECT_EQ(std::make_pair(config.Width, config.Height), std::make_pair(800, 600));
      EXPECT_EQ(config.Port, 55010);
      EXPECT_FALSE(config.AutoAnnounce);
      EXPECT_EQ(config.Start, StartState::Open);
      EXPECT_EQ(config.Fill, (Rgb{0xFF, 0x80, 0x00}));
      EXPECT_EQ(config.Stream, StreamMode::NoFrames);
    }
  }
}

TEST(ControlInterpreter, RepliesErrorsOnOneLine) {
  // Each reply line starts with "ok" or "error"; the cases share state, so their order matters.
  Agent agent{AgentOptions{}};  // not started: these never reach the loop
  ControlInterpreter control(agent);
  bool quit = false;
  const std::pair<const char*, const char*> cases[] = {
      {"", "error empty command"},
      {"dance PC01", "error unknown command dance"},
      {"state PC01", "error no pupil PC01"},
      {"add", "error usage: add NAME [key=value ...]"},
      {"add PC01 fps", "error expected key=value, got fps"},
      {"add PC01 teacher=10.0.0.1", "error 10.0.0.1 is outside 127.0.0.0/8 (allow it with --allow-network)"},
      {"add PC01 discover=255.255.255.255",
       "error 255.255.255.255 is outside 127.0.0.0/8 (allow it with --allow-network)"},
      {"add PC01 source=127.0.0.7", "ok added PC01"},
      {"add PC01", "error pupil PC01 exists"},
      {"send PC01 LOGIN", "error PC01 is not connected"},
      {"raw PC01 414", "error raw wants an even number of hexadecimal digits"},
      {"wait-connected PC01 soon", "error bad time in milliseconds: soon"},
      {"wake PC01", "error PC01 is neither switched off nor asleep"},
      {"frame PC01 cut=x", "error frame takes only cut=BYTES"},
      {"received PC01", "ok"},
      {"summary", "ok pupils=1 online=0 connected=0 streaming=0"},
      {"stream PC01", "error usage: stream NAME normal|mute|noframes|corrupt"},
      {"stream PC01 silent", "error stream wants normal, mute, noframes or corrupt, not silent"},
      {"stream PC02 mute", "error no pupil PC02"},
      {"stream PC01 noframes", "ok stream PC01 noframes"},
      {"add PC02 colour=00ff33 stream=corrupt", "ok added PC02"},
  };
  for (const auto& [line, reply] : cases) EXPECT_EQ(control.Execute(line, quit), reply) << line;
  EXPECT_FALSE(quit);
  EXPECT_EQ(control.Execute("state PC01", quit),
            "ok name=PC01 phase=idle connected=no lock=locked internet=blocked safeweb=\"\" streaming=no frames=0 "
            "skipped=0 connects=0 source=127.0.0.7 teacher=127.0.0.1:55000 stream=noframes colour=-");
  EXPECT_NE(control.Execute("state PC02", quit).find(" stream=corrupt colour=00FF33"), std::string::npos);
  EXPECT_EQ(control.Execute("quit", quit), "ok bye");
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace agent
