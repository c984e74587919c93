// How the simulator is told what to do: the command line (for batch runs
// such as the demo and the benchmarks) and the control interface, a line
// protocol on standard input and output that tests drive. Each control line
// gets exactly one reply line, "ok ..." or "error ...".
#pragma once
#include <string>
#include <vector>

#include "agent/u_agent.h"

namespace agent {

struct CommandLine {
  AgentOptions Agent;
  // Batch classroom; 0 pupils means control mode only.
  int Pupils = 0;
  std::string NamePrefix = "PC";
  std::string SourceBase;  // empty: the system picks each pupil's address
  int Width = 1024;
  int Height = 768;
  int Fps = 10;
  StartState Start = StartState::Locked;
  bool Mix = false;
  bool ColourScreens = false;  // each batch pupil a plain screen of its BatchColour
  std::string Discover;
  bool Control = false;  // the control interface also in a batch run
  bool ReportConnected = false;
  bool ExitWhenConnected = false;
  int DurationSeconds = 0;  // batch run: end after this long; 0: at a signal
  std::string SaveFrames;   // write the first pupil's pictures here as files and end
  bool Help = false;
};

// False with `error` set for an unknown option or a bad value.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine, std::string& error);
const char* UsageText();

// The batch classroom's names and settings: PC01, PC02, ... (at least two
// digits, more when the count needs them), consecutive source addresses,
// with --mix a spread of start states and with --colour-screens a colour
// each.
std::string BatchName(const std::string& prefix, int index, int count);
// The colour of batch pupil `index` (from 1): the 6 x 6 x 6 cube of channel
// values 00, 33, ..., FF without its greys, walked in steps of 97 cube
// places so that neighbours look unlike; after 210 pupils it repeats.
Rgb BatchColour(int index);
std::vector<PupilConfig> BatchPupils(const CommandLine& commandLine, std::string& error);

// The attributes of "add": source=, screen=WxH, fps=, key=, start=,
// teacher=, port=, discover=, handshake=auto|manual, mac=, colour=RRGGBB,
// stream=normal|mute|noframes|corrupt.
bool ApplyPupilAttributes(const std::vector<std::pair<std::string, std::string>>& attributes, PupilConfig& config,
                          std::string& error);

class ControlInterpreter {
 public:
  explicit ControlInterpreter(Agent& agent) : agent_(agent) {}
  // The reply to one line, without its line end; `quit` becomes true for
  // "quit".
  std::string Execute(const std::string& line, bool& quit);

 private:
  Agent& agent_;
};

}  // namespace agent
