/*
 * Turns the command line and control lines into agent settings and agent calls. ParseCommandLine
 * fills a CommandLine option by option. BatchPupils then expands it into one PupilConfig per batch
 * pupil, using BatchName, BatchColour and consecutive source addresses, and ApplyPupilAttributes
 * does the same for the key=value attributes of a single added pupil. ControlInterpreter::Execute
 * splits one control line into tokens, dispatches on the first one to the held Agent and folds
 * every outcome into one reply string starting with "ok" or "error". Failures travel back through
 * an `error` string that each helper fills before returning false.
 */
#include "agent/u_control.h"

#include <algorithm>

#include "shared/tqxh2.h"

namespace agent {

namespace {

// Consumes the argument after position i as the option's value and moves i onto it, so the
// caller's loop continues after the value; when i is already the last position nothing is consumed
// and `error` names the option.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string& value, std::string& error) {
  if (i + 1 >= arguments.size()) {
    error = arguments[i] + " needs a value";
    return false;
  }
  value = arguments[++i];
  return true;
}

// Parses text as a whole number in [1, high] into out; every high passed in this file fits an int,
// so the cast keeps the value. On failure out is untouched and `error` quotes the option and the
// rejected text, e.g. "--fps wants a number from 1 to 1000, not 0".
bool Positive(const std::string& option, const std::string& text, long long high, int& out, std::string& error) {
  const auto value = ParseNumber(text, 1, high);
  if (!value) {
    error = option + " wants a number from 1 to " + std::to_string(high) + ", not " + text;
    return false;
  }
  out = static_cast<int>(*value);
  return true;
}

// Returns the raw line after skipping tokensToSkip blank-separated tokens and the blanks after
// them, keeping the inner runs of blanks that Tokens would collapse. For "send PC01 MSG a  b" and
// 3 it gives "a  b"; with fewer tokens than asked it gives an empty string.
std::string Remainder(const std::string& line, std::size_t tokensToSkip) {
  std::size_t i = 0;
  for (std::size_t skipped = 0; skipped < tokensToSkip; ++skipped) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Trailing CR and LF are stripped so a line end left on the input does not become part of the
  // argument.
  std::string rest = line.substr(i);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
  return rest;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

// The screen, fps, start and name-prefix defaults named in parentheses match the initial values of
// CommandLine, so a change to one belongs in the other too.
const char* UsageText() {
  return "usage: velmora-agent [options]\n"
         "Simulates student agents for the Velmora teacher console.\n"
         "Without --pupils it reads control commands on standard input.\n"
         "  --teacher HOST          teacher address (127.0.0.1)\n"
         "  --port N | --classroom N  classroom port, or the classroom number it comes from (55000)\n"
         "  --pupils N              batch classroom of N pupils, connected at start\n"
         "  --name-prefix TEXT      batch names TEXT01, TEXT02, ... (PC)\n"
         "  --source-base IP        first pupil's source address, then the next ones (system's choice)\n"
         "  --screen WxH            screen size (1024x768)\n"
         "  --fps N                 frames per second while streaming (10)\n"
         "  --start STATE           locked|noweb|open or 2|1|0 (locked)\n"
         "  --mix                   batch pupils start in a mix of states\n"
         "  --colour-screens        each batch pupil's screen a plain fill of its own colour (see README)\n"
         "  --discover IP           find the teacher first: ask at IP (a broadcast address in a test namespace)\n"
         "  --retry-ms N            between connection attempts (1000)\n"
         "  --retry-limit N         failed attempts in a row before a pupil gives up (600)\n"
         "  --reboot-ms N           how long a restart takes (3000)\n"
         "  --quality N             JPEG quality (80)\n"
         "  --frame-cycle N         distinct pictures per pupil before they repeat (30)\n"
         "  --cache-mb N            memory for encoded pictures (256)\n"
         "  --wake-port N           hear magic packets on this UDP port (off)\n"
         "  --log FILE              JSON-lines event log (- for standard error)\n"
         "  --allow-network         allow addresses outside 127.0.0.0/8\n"
         "  --control               control commands on standard input in a batch run too\n"
         "  --report-connected      print one line when every pupil is connected and named\n"
         "  --exit-when-connected   end the batch run after that line\n"
         "  --duration S            end the batch run after S seconds\n"
         "  --save-frames DIR       write the first pupil's cycle of pictures as DIR/frame-NNN.jpg, then end\n";
}

// Walks the arguments once, left to right, so a later option overrides an earlier one: "--port
// 56000 --classroom 3" ends with the classroom's port. Switches without a value are matched first.
// Every other argument, an unrecognised one included, then takes the next argument as its value
// before its name is checked. The first bad option or value stops parsing with `error` set, and
// fields written by earlier options stay in c.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& c, std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    std::string value;
    int number = 0;
    if (option == "--help" || option == "-h") {
      c.Help = true;
    } else if (option == "--mix") {
      c.Mix = true;
    } else if (option == "--colour-screens") {
      c.ColourScreens = true;
    } else if (option == "--allow-network") {
      c.Agent.AllowNetwork = true;
    } else if (option == "--control") {
      c.Control = true;
    } else if (option == "--report-connected") {
      c.ReportConnected = true;
    } else if (option == "--exit-when-connected") {
      // Ending on the connected report needs the report itself, so this switch turns it on too.
      c.ExitWhenConnected = true;
      c.ReportConnected = true;
    } else if (!TakeValue(arguments, i, value, error)) {
      return false;
    } else if (option == "--teacher") {
      c.Agent.Teacher = value;
    } else if (option == "--port") {
      if (!Positive(option, value, 65535, number, error)) return false;
      c.Agent.Port = static_cast<std::uint16_t>(number);
    } else if (option == "--classroom") {
      // Classroom numbers run 0 to 99 and become a port through ClassroomPort, replacing any
      // --port given earlier.
      const auto classroom = ParseNumber(value, 0, 99);
      if (!classroom) {
        error = "--classroom wants 0 to 99, not " + value;
        return false;
      }
      c.Agent.Port = ClassroomPort(*classroom);
    } else if (option == "--pupils") {
      if (!Positive(option, value, 100000, c.Pupils, error)) return false;
    } else if (option == "--name-prefix") {
      c.NamePrefix = value;
    } else if (option == "--source-base") {
      // Only checked here; BatchPupils parses the stored text again when it hands out addresses.
      if (!ParseIPv4(value)) {
        error = "--source-base wants an IPv4 address, not " + value;
        return false;
      }
      c.SourceBase = value;
    } else if (option == "--screen") {
      // ParseScreen writes straight into c.Width and c.Height.
      if (!ParseScreen(value, c.Width, c.Height)) {
        error = "--screen wants WxH, not " + value;
        return false;
      }
    } else if (option == "--fps") {
      if (!Positive(option, value, 1000, c.Fps, error)) return false;
    } else if (option == "--start") {
      const auto start = ParseStartState(value);
      if (!start) {
        error = "--start wants locked, noweb, open, 2, 1 or 0, not " + value;
        return false;
      }
      c.Start = *start;
    } else if (option == "--discover") {
      c.Discover = value;
    } else if (option == "--retry-ms") {
      if (!Positive(option, value, 3600000, c.Agent.RetryMs, error)) return false;
    } else if (option == "--retry-limit") {
      if (!Positive(option, value, 100000000, c.Agent.RetryLimit, error)) return false;
    } else if (option == "--reboot-ms") {
      if (!Positive(option, value, 3600000, c.Agent.RebootMs, error)) return false;
    } else if (option == "--quality") {
      if (!Positive(option, value, 100, c.Agent.Quality, error)) return false;
    } else if (option == "--frame-cycle") {
      if (!Positive(option, value, 10000, number, error)) return false;
      c.Agent.FrameCycle = static_cast<unsigned>(number);
    } else if (option == "--cache-mb") {
      // Megabytes become bytes by a shift of 20: 256 gives 268435456.
      if (!Positive(option, value, 1 << 20, number, error)) return false;
      c.Agent.CacheBytes = static_cast<std::size_t>(number) << 20;
    } else if (option == "--wake-port") {
      if (!Positive(option, value, 65535, number, error)) return false;
      c.Agent.WakePort = static_cast<std::uint16_t>(number);
    } else if (option == "--log") {
      c.Agent.LogPath = value;
    } else if (option == "--save-frames") {
      c.SaveFrames = value;
    } else if (option == "--duration") {
      // At most one week, 7 * 24 * 3600 = 604800 seconds.
      if (!Positive(option, value, 7 * 24 * 3600, c.DurationSeconds, error)) return false;
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  return true;
}

// Zero-pads index to the digit count of count, with at least two digits, so names sort in order:
// index 7 of 5 gives "PC07", index 7 of 150 gives "PC007".
std::string BatchName(const std::string& prefix, int index, int count) {
  const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
  std::string number = std::to_string(index);
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return prefix + number;
}

Rgb BatchColour(int index) {
  constexpr int kLevels = 6, kCube = kLevels * kLevels * kLevels, kColours = kCube - kLevels;
  constexpr int kStep = 97;  // prime to 216, so the walk meets every place once
  // Index 1 sets wanted to 0. Place 0 is black, a grey, so it is skipped. The next place, 97,
  // splits into r = 2, g = 4, b = 1 and becomes 66CC33. Index 211 wraps to the same wanted 0, and
  // an index of 0 or below counts as 1.
  int wanted = (std::max(index, 1) - 1) % kColours;
  // Each place splits into base-6 digits r, g, b. The six places whose three digits agree are
  // greys and are passed over without using up wanted.
  for (int walked = 0, place = 0; walked < kCube; ++walked, place = (place + kStep) % kCube) {
    const int r = place / (kLevels * kLevels), g = place / kLevels % kLevels, b = place % kLevels;
    const bool grey = r == g && g == b;
    if (!grey && wanted-- == 0) {
      // Levels 0 to 5 times 0x33 give the channel values 00, 33, 66, 99, CC, FF.
      const auto level = [](int step) { return static_cast<std::uint8_t>(step * 0x33); };
      return Rgb{level(r), level(g), level(b)};
    }
  }
  return Rgb{};  // not reached: the walk meets all kColours
}

// Builds one PupilConfig per batch pupil, numbered from 1. With --pupils 0 the result is empty
// with no error; a failure also returns an empty result, so callers tell the two apart by `error`.
std::vector<PupilConfig> BatchPupils(const CommandLine& c, std::string& error) {
  // A room is mostly locked at the start, with a few of each other kind.
  static constexpr StartState kMix[] = {StartState::Locked, StartState::Open, StartState::Locked,
                                        StartState::NoInternet};
  std::vector<PupilConfig> pupils;
  std::optional<std::uint32_t> source;
  if (!c.SourceBase.empty()) source = ParseIPv4(c.SourceBase);
  for (int i = 1; i <= c.Pupils; ++i) {
    PupilConfig config;
    config.Name = BatchName(c.NamePrefix, i, c.Pupils);
    config.Width = c.Width;
    config.Height = c.Height;
    config.Fps = c.Fps;
    // With --mix the start states repeat every four pupils: Locked, Open, Locked, NoInternet.
    config.Start = c.Mix ? kMix[(i - 1) % 4] : c.Start;
    config.Discover = c.Discover;
    if (c.ColourScreens) config.Fill = BatchColour(i);
    if (source) {
      // The first pupil gets the base address itself. Each later pupil gets the next host address
      // after its predecessor's, skipping last parts 0 and 255.
      if (i > 1) source = NextHostAddress(*source);
      if (*source >> 24 != *ParseIPv4(c.SourceBase) >> 24) {
        error = "--source-base leaves its first address part after " + std::to_string(i - 1) + " pupils";
        return {};
      }
      config.Source = FormatIPv4(*source);
    }
    pupils.push_back(std::move(config));
  }
  return pupils;
}

// Applies attributes in the order given, checking each one before it is stored. The first bad key
// or value returns false with `error` set, and fields changed by earlier attributes stay changed
// in config.
bool ApplyPupilAttributes(const std::vector<std::pair<std::string, std::string>>& attributes, PupilConfig& config,
                          std::string& error) {
  for (const auto& [key, value] : attributes) {
    if (key == "source") {
      if (!ParseIPv4(value)) {
        error = "source wants an IPv4 address, not " + value;
        return false;
      }
      config.Source = value;
    } else if (key == "screen") {
      if (!ParseScreen(value, config.Width, config.Height)) {
        error = "screen wants WxH, not " + value;
        return false;
      }
    } else if (key == "fps") {
      if (!Positive(key, value, 1000, config.Fps, error)) return false;
    } else if (key == "key") {
      if (value.empty()) {
        error = "key wants at least one character";
        return false;
      }
      config.Key = value;
    } else if (key == "start") {
      const auto start = ParseStartState(value);
      if (!start) {
        error = "start wants locked, noweb, open, 2, 1 or 0, not " + value;
        return false;
      }
      config.Start = *start;
    } else if (key == "teacher") {
      config.Teacher = value;
    } else if (key == "port") {
      int port = 0;
      if (!Positive(key, value, 65535, port, error)) return false;
      config.Port = static_cast<std::uint16_t>(port);
    } else if (key == "discover") {
      config.Discover = value;
    } else if (key == "handshake") {
      if (value != "auto" && value != "manual") {
        error = "handshake wants auto or manual, not " + value;
        return false;
      }
      // Only "auto" and "manual" pass the check above, so AutoAnnounce is true exactly for "auto".
      config.AutoAnnounce = value == "auto";
    } else if (key == "mac") {
      if (!ParseHardwareAddress(value)) {
        error = "mac wants six hexadecimal pairs, not " + value;
        return false;
      }
      config.HardwareAddress = value;
    } else if (key == "colour") {
      // ParseColour yields no colour for anything but six hexadecimal digits; that empty result
      // both signals the failure and is what Fill holds when false is returned.
      config.Fill = ParseColour(value);
      if (!config.Fill) {
        error = "colour wants RRGGBB, not " + value;
        return false;
      }
    } else if (key == "stream") {
      const auto mode = ParseStreamMode(value);
      if (!mode) {
        error = "stream wants normal, mute, noframes or corrupt, not " + value;
        return false;
      }
      config.Stream = *mode;
    } else {
      error = "unknown attribute " + key;
      return false;
    }
  }
  return true;
}

// Every path returns exactly one reply string. "quit" and "summary" take no name. Every other verb
// needs a NAME token, checked once before the name-based verbs, and then its own argument count
// through need.
std::string ControlInterpreter::Execute(const std::string& line, bool& quit) {
  const std::vector<std::string> tokens = Tokens(line);
  if (tokens.empty()) return "error empty command";
  const std::string& verb = tokens[0];
  std::string error;
  // need records a usage message in error when the line has fewer than count tokens; fail turns
  // the collected error into the reply.
  const auto need = [&](std::size_t count, const char* usage) {
    if (tokens.size() >= count) return true;
    error = std::string("usage: ") + usage;
    return false;
  };
  const auto fail = [&] { return "error " + error; };
  // The millisecond arguments of the wait verbs are whole numbers from 0 to 3600000, one hour.
  const auto milliseconds = [&](const std::string& text, int& ms) {
    const auto value = ParseNumber(text, 0, 3600000);
    if (!value) {
      error = "bad time in milliseconds: " + text;
      return false;
    }
    ms = static_cast<int>(*value);
    return true;
  };

  if (verb == "quit") {
    quit = true;
    return "ok bye";
  }
  if (verb == "add") {
    if (!need(2, "add NAME [key=value ...]")) return fail();
    PupilConfig config;
    config.Name = tokens[1];
    std::vector<std::pair<std::string, std::string>> attributes;
    // Parsing, applying and adding run in that order and stop at the first failure, so a bad
    // attribute never reaches the agent.
    if (!ParseAttributes(tokens, 2, attributes, error) || !ApplyPupilAttributes(attributes, config, error) ||
        !agent_.Add(config, error))
      return fail();
    return "ok added " + config.Name;
  }
  if (verb == "summary") {
    const AgentSummary s = agent_.Summary();
    return "ok pupils=" + std::to_string(s.Pupils) + " online=" + std::to_string(s.Online) +
           " connected=" + std::to_string(s.Connected) + " streaming=" + std::to_string(s.Streaming);
  }
  // Every verb below needs a NAME. An unknown verb given without a name also ends here, with a
  // usage line built from the verb itself.
  if (!need(2, (verb + " NAME ...").c_str())) return fail();
  const std::string& name = tokens[1];

  if (verb == "connect") return agent_.Connect(name, error) ? "ok connecting " + name : fail();
  if (verb == "disconnect") return agent_.Disconnect(name, error) ? "ok disconnected " + name : fail();
  if (verb == "wake") return agent_.Wake(name, error) ? "ok waking " + name : fail();
  if (verb == "clear") return agent_.ClearReceived(name, error) ? "ok cleared " + name : fail();
  if (verb == "wait-connected" || verb == "wait-offline") {
    int ms = 0;
    if (!need(3, (verb + " NAME MS").c_str()) || !milliseconds(tokens[2], ms)) return fail();
    if (verb == "wait-connected") return agent_.WaitConnected(name, ms, error) ? "ok connected " + name : fail();
    return agent_.WaitOffline(name, ms, error) ? "ok offline " + name : fail();
  }
  if (verb == "wait-received") {
    int ms = 0;
    std::string entry;
    // Needs NAME, COMMAND and MS; on success the matched entry is returned quoted.
    if (!need(4, "wait-received NAME COMMAND MS") || !milliseconds(tokens[3], ms) ||
        !agent_.WaitReceived(name, tokens[2], ms, entry, error))
      return fail();
    return "ok " + Quote(entry);
  }
  if (verb == "received") {
    // Each received entry is appended quoted after one blank, so a bare "ok" means the snapshot
    // holds no entries.
    const auto snapshot = agent_.Snapshot(name);
    if (!snapshot) return "error no pupil " + name;
    std::string reply = "ok";
    for (const auto& entry : snapshot->Received) {
      reply += ' ';
      reply += Quote(entry);
    }
    return reply;
  }
  if (verb == "state") {
    const auto s = agent_.Snapshot(name);
    if (!s) return "error no pupil " + name;
    // The reply is a fixed order of key=value pairs. The safe-web address is quoted, and an empty
    // source or an absent fill colour prints "-".
    return "ok name=" + s->Name + " phase=" + s->Phase + " connected=" + YesNo(s->Connected) +
           " lock=" + (s->State.Unlocked ? "unlocked" : "locked") +
           " internet=" + (s->State.InternetBlocked ? "blocked" : "allowed") +
           " safeweb=" + Quote(CharBytes(s->State.SafeWebAddress)) + " streaming=" + YesNo(s->Streaming) +
           " frames=" + std::to_string(s->FramesSent) + " skipped=" + std::to_string(s->FramesSkipped) +
           " connects=" + std::to_string(s->Connects) + " source=" + (s->Source.empty() ? "-" : s->Source) +
           " teacher=" + s->Teacher + " stream=" + StreamModeName(s->Stream) +
           " colour=" + (s->Fill ? FormatColour(*s->Fill) : "-");
  }
  if (verb == "stream") {
    if (!need(3, "stream NAME normal|mute|noframes|corrupt")) return fail();
    const auto mode = ParseStreamMode(tokens[2]);
    if (!mode) return "error stream wants normal, mute, noframes or corrupt, not " + tokens[2];
    return agent_.SetStreamMode(name, *mode, error) ? "ok stream " + name + " " + StreamModeName(*mode) : fail();
  }
  if (verb == "send") {
    // The argument is the rest of the line, blanks and all.
    if (!need(3, "send NAME COMMAND [ARGUMENT]")) return fail();
    // COMMAND is the third token. The argument is the untrimmed rest of the line after it, which
    // may be empty.
    return agent_.Send(name, tokens[2], Remainder(line, 3), error) ? "ok sent " + name : fail();
  }
  if (verb == "raw") {
    if (!need(3, "raw NAME HEXBYTES")) return fail();
    // The hex digits become the bytes handed to the agent unchanged, and the reply reports how
    // many there were.
    const auto bytes = ParseHexBytes(tokens[2]);
    if (!bytes) return "error raw wants an even number of hexadecimal digits";
    return agent_.Raw(name, *bytes, error) ? "ok raw " + name + " " + std::to_string(bytes->size()) : fail();
  }
  if (verb == "frame") {
    std::vector<std::pair<std::string, std::string>> attributes;
    // cut stays -1 when no cut= is given. A cut is 0 to 2^40 bytes, and any other attribute or an
    // unparsable number is rejected.
    long long cut = -1;
    if (!ParseAttributes(tokens, 2, attributes, error)) return fail();
    for (const auto& [key, value] : attributes) {
      const auto number = ParseNumber(value, 0, 1LL << 40);
      if (key != "cut" || !number) return "error frame takes only cut=BYTES";
      cut = *number;
    }
    return agent_.SendFrame(name, cut, error) ? "ok frame " + name : fail();
  }
  return "error unknown command " + verb;
}

}  // namespace agent
