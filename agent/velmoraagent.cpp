// velmora-agent: simulated student agents for the teacher console's tests,
// load tests and demo. See u_control.h for the command line and the control
// interface; u_agent.h for how the classroom runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/u_control.h"
#include "agent/u_desktop.h"

namespace {

// Set by the signal handler and by the reporter thread; both main loops test it to end.
std::atomic<bool> stopRequested{false};
// Keeps the reporter's line and the control replies from interleaving on standard output.
std::mutex outputMutex;

extern "C" void OnStopSignal(int) { stopRequested = true; }

// The pictures the first batch pupil would stream, byte for byte, for
// benchmarks that decode them on their own.
int SaveFrames(const agent::CommandLine& c) {
  // Names the picture after the first batch pupil; the count passed is raised to at least 1, so a
  // run with zero pupils still gets a name.
  agent::FrameKey key{c.Width, c.Height, agent::BatchName(c.NamePrefix, 1, std::max(1, c.Pupils)), std::nullopt};
  if (c.ColourScreens) key.Fill = agent::BatchColour(1);
  const agent::RgbImage base = agent::RenderBase(key);
  agent::RgbImage picture;
  // Writes FrameCycle files, frame-000.jpg, frame-001.jpg and so on; the name starts with a slash
  // and is appended straight to the SaveFrames path.
  for (unsigned index = 0; index < c.Agent.FrameCycle; ++index) {
    agent::RenderFrame(key, base, index, picture);
    const std::string bytes = agent::EncodeJpeg(picture, c.Agent.Quality);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03u.jpg", index);
    std::FILE* file = std::fopen((c.SaveFrames + name).c_str(), "wb");
    // An empty encoding fails like a short write; the file is closed either way before the error
    // is reported.
    const bool written = file && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file) std::fclose(file);
    if (!written) {
      std::fprintf(stderr, "velmora-agent: cannot write %s%s\n", c.SaveFrames.c_str(), name);
      return 1;
    }
  }
  return 0;
}

void Reply(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

// Exit status 2 for a bad command line or batch, 1 when the agent, a pupil or a frame file fails,
// 0 otherwise.
int main(int argc, char** argv) {
  using namespace agent;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine commandLine;
  std::string error;
  if (!ParseCommandLine(arguments, commandLine, error)) {
    std::fprintf(stderr, "velmora-agent: %s\n%s", error.c_str(), UsageText());
    return 2;
  }
  if (commandLine.Help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (!commandLine.SaveFrames.empty()) return SaveFrames(commandLine);
  const std::vector<PupilConfig> batch = BatchPupils(commandLine, error);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-agent: %s\n", error.c_str());
    return 2;
  }

  // With no batch pupils there is nothing to run unattended, so commands are read from standard
  // input.
  const bool control = batch.empty() || commandLine.Control;
  // A batch run ends cleanly at a signal; under control the default action
  // stays, so a test can always end the process by its id.
  if (!control) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
  }
#ifdef SIGPIPE
  // Ignored, a write to a connection the peer closed fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  Agent agent(commandLine.Agent);
  if (!agent.Start(error)) {
    std::fprintf(stderr, "velmora-agent: %s\n", error.c_str());
    return 1;
  }
  // Taken before the pupils are added, so the reported ms counts adding and connecting them.
  const auto started = std::chrono::steady_clock::now();
  for (const auto& config : batch) {
    if (!agent.Add(config, error) || !agent.Connect(config.Name, error)) {
      std::fprintf(stderr, "velmora-agent: %s\n", error.c_str());
      return 1;
    }
  }

  // Without a duration the run is bounded by one week.
  const auto deadline = commandLine.DurationSeconds > 0 ? started + std::chrono::seconds(commandLine.DurationSeconds)
                                                        : started + std::chrono::hours(24 * 7);
  std::thread reporter;
  if (commandLine.ReportConnected && !batch.empty()) {
    reporter = std::thread([&] {
      // Nothing is printed when the deadline passes first.
      if (!agent.WaitAllConnected(deadline)) return;
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      Reply("all-connected pupils=" + std::to_string(batch.size()) + " ms=" + std::to_string(ms));
      // Ends the batch loop, or the control loop before its next line.
      if (commandLine.ExitWhenConnected) stopRequested = true;
    });
  }

  if (control) {
    ControlInterpreter control(agent);
    std::string line;
    bool quit = false;
    while (!quit && !stopRequested && std::getline(std::cin, line)) Reply(control.Execute(line, quit));
  } else {
    // A signal or the deadline ends the run within about 50 ms.
    while (!stopRequested && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  agent.Stop();
  // The reporter holds agent by reference, so it is joined before agent leaves scope.
  if (reporter.joinable()) reporter.join();
  return 0;
}
