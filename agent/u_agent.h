// The simulated classroom: any number of pupil computers in one process,
// each with its own connection, served by one event loop thread (poll), so
// a thousand pupils cost a thousand sockets and no threads. Pictures are
// encoded by the frame cache's worker.
//
// Every public member may be called from any thread: the control
// interface's thread calls them while the loop runs. One mutex guards all
// pupil state; the loop holds it except while it waits in poll, and wakes
// up whenever a caller changed something.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/u_agentwire.h"
#include "agent/u_desktop.h"
#include "agent/u_eventlog.h"
#include "agent/u_netio.h"
#include "agent/u_pupil.h"
#include "shared/tqxh2.h"
#include "shared/u_shared.h"

namespace agent {

struct AgentOptions {
  std::string Teacher = "127.0.0.1";
  std::uint16_t Port = kDefaultPort;
  int RetryMs = 1000;         // between connection attempts, and between discovery requests
  int RetryLimit = 600;       // failed attempts in a row before a pupil gives up
  int RebootMs = 3000;        // how long a restart takes
  int ConnectTimeoutMs = 10000;
  int Quality = 80;
  std::size_t CacheBytes = std::size_t{256} << 20;
  unsigned FrameCycle = 30;   // distinct pictures per pupil before they repeat
  bool AllowNetwork = false;  // without it every address must be in 127.0.0.0/8
  std::string LogPath;        // JSON lines; empty: none
  std::uint16_t WakePort = 0; // magic packets are heard on it; 0: not at all
};

struct PupilConfig {
  std::string Name;
  std::string Source;          // local address to connect from; empty: the system's choice
  int Width = 1024;
  int Height = 768;
  int Fps = 10;
  std::string Key;             // our send key; empty: a fresh random one per connection
  StartState Start = StartState::Locked;
  std::string Teacher;         // empty: the agent's
  std::uint16_t Port = 0;      // 0: the agent's
  std::string Discover;        // where to ask for the teacher; empty: connect straight away
  bool AutoAnnounce = true;
  std::string HardwareAddress; // heard in magic packets
  std::optional<Rgb> Fill;     // a plain screen of this colour; none: a desktop
  StreamMode Stream = StreamMode::Normal;
};

struct PupilSnapshot {
  std::string Name;
  std::string Phase;  // idle, discovering, connecting, online, waiting, off, asleep, rebooting
  bool Online = false;
  bool Connected = false;  // keyed both ways and the name is on the wire
  PupilState State;
  bool Streaming = false;
  StreamMode Stream = StreamMode::Normal;
  std::optional<Rgb> Fill;
  std::uint64_t FramesSent = 0;
  std::uint64_t FramesSkipped = 0;
  std::uint64_t Connects = 0;
  std::string Source;
  std::string Teacher;  // address:port in use or to be used
  std::vector<std::string> Received;  // CommandEntry of each received line, in order
};

struct AgentSummary {
  std::size_t Pupils = 0;
  std::size_t Online = 0;
  std::size_t Connected = 0;
  std::size_t Streaming = 0;
};

class Agent {
 public:
  explicit Agent(AgentOptions options);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  bool Start(std::string& error);
  void Stop();
  const AgentOptions& Options() const { return options_; }

  bool Add(const PupilConfig& config, std::string& error);
  bool Connect(const std::string& name, std::string& error);
  bool Disconnect(const std::string& name, std::string& error);
  // Switches a computer that was shut down back on, or wakes a sleeping one.
  bool Wake(const std::string& name, std::string& error);
  // One line under the pupil's current send key.
  bool Send(const std::string& name, const std::string& command, const std::string& argument, std::string& error);
  // Bytes exactly as given.
  bool Raw(const std::string& name, const std::string& bytes, std::string& error);
  // One "SCDATA" frame now; with cut >= 0 only that many of its bytes, and
  // then the connection is dropped, like a pupil that vanishes mid-frame.
  bool SendFrame(const std::string& name, long long cut, std::string& error);
  bool ClearReceived(const std::string& name, std::string& error);
  // From now on; a stream under way goes on in the new mode.
  bool SetStreamMode(const std::string& name, StreamMode mode, std::string& error);

  std::optional<PupilSnapshot> Snapshot(const std::string& name);
  AgentSummary Summary();

  bool WaitConnected(const std::string& name, int ms, std::string& error);
  bool WaitOffline(const std::string& name, int ms, std::string& error);
  // Until a received command has this command word; `entry` is the latest such.
  bool WaitReceived(const std::string& name, const std::string& command, int ms, std::string& entry,
                    std::string& error);
  // Until every pupil is connected; false at the deadline or at Stop.
  bool WaitAllConnected(std::chrono::steady_clock::time_point deadline);

 private:
  enum class Phase { Idle, Discovering, Connecting, Online, Waiting, Off, Asleep, Rebooting };
  using Clock = std::chrono::steady_clock;

  struct Chunk {
    Frame Bytes;
    std::size_t Offset = 0;
    std::size_t End = 0;
  };

  struct Pupil {
    Pupil(const PupilConfig& config) : Config(config), Session(ByteChars(config.Name), config.Width, config.Height) {}
    PupilConfig Config;
    PupilSession Session;
    Phase State = Phase::Idle;
    net::Handle Tcp = net::kNoSocket;
    net::Handle Udp = net::kNoSocket;
    std::optional<std::uint32_t> SourceAddress;
    std::uint32_t TeacherAddress = 0;
    std::uint16_t Port = 0;
    std::optional<std::uint32_t> DiscoverAddress;
    std::optional<std::vector<std::uint8_t>> HardwareAddress;
    LineReader Reader;
    std::deque<Chunk> Out;
    std::uint64_t Queued = 0;  // bytes handed to Out on this connection
    std::uint64_t Sent = 0;    // bytes the socket took
    std::uint64_t NameEnd = 0; // Queued right after the NAME line; 0: no name yet
    bool CloseWhenSent = false;
    Clock::time_point Due;
    int Attempts = 0;
    Clock::time_point NextFrame;
    unsigned FrameIndex = 0;
    bool WaitingForFrame = false;
    std::uint64_t FramesSent = 0;
    std::uint64_t FramesSkipped = 0;
    std::uint64_t Connects = 0;
  };

  Pupil* Find(const std::string& name, std::string& error);  // mutex held
  bool IsConnected(const Pupil& pupil) const;
  PupilSnapshot SnapshotOf(const Pupil& pupil) const;
  bool AddressAllowed(std::uint32_t address) const;

  void Run();
  void RunTimers(Clock::time_point now);
  Clock::time_point NextDeadline(Clock::time_point now) const;
  void Begin(Pupil& pupil);
  void StartDiscovery(Pupil& pupil);
  void SendDiscovery(Pupil& pupil);
  void StartConnect(Pupil& pupil);
  void OnConnectable(Pupil& pupil);
  void OnReadable(Pupil& pupil);
  void OnDiscoveryAnswer(Pupil& pupil);
  void OnWakePacket();
  void HandleLine(Pupil& pupil, const std::string& line);
  void Enqueue(Pupil& pupil, Frame bytes, std::size_t end);
  void Enqueue(Pupil& pupil, std::string bytes);
  void Flush(Pupil& pupil);
  bool SendsFrames(const Pupil& pupil) const;
  void SendNextFrame(Pupil& pupil, Clock::time_point now);
  Frame FrameAsSent(const Pupil& pupil, Frame frame) const;
  // Logs the change when the line or the connection's end started or ended
  // the stream.
  void LogStreaming(const Pupil& pupil, bool before);
  // Ends the connection or discovery; `next` is where the pupil goes.
  void Close(Pupil& pupil, Phase next, const std::string& reason);
  void Failed(Pupil& pupil, const std::string& reason);
  void WakeUp(Pupil& pupil);
  FrameKey FrameKeyOf(const Pupil& pupil) const;
  void Log(const Pupil& pupil, const char* event, const std::vector<LogField>& fields = {});

  const AgentOptions options_;
  std::string startupError_;
  bool networkReady_;  // before the waker: Winsock must be up before the first socket
  net::Waker waker_;   // before the cache, whose worker uses it
  std::unique_ptr<FrameCache> cache_;
  EventLog log_;
  net::Handle wakeSocket_ = net::kNoSocket;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Pupil>> pupils_;
  std::map<std::string, Pupil*> byName_;
  bool stopping_ = false;
  std::thread loop_;
};


}  // namespace agent
