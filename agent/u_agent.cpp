/*
 * Runs many simulated pupil computers in one process, each with its own teacher connection, key
 * exchange and screen stream. Control calls from other threads change pupil records under the one
 * mutex and then wake the single event-loop thread. Each turn, that thread runs due timers,
 * rebuilds its poll set, sleeps in poll with the mutex released, and handles the sockets that are
 * ready. Outgoing bytes queue per pupil as chunks and are counted as queued and as sent, so
 * "connected" means the name line has really left. After every turn the loop notifies the
 * condition variable that the Wait methods block on; Start creates the frame cache and the loop,
 * which SendFrame and the stream both need.
 */
#include "agent/u_agent.h"

#include <algorithm>

namespace agent {

namespace {

// Size of the one receive buffer per thread in OnReadable; a single read takes at most this many
// bytes.
constexpr std::size_t kReadBuffer = 64 * 1024;
// Reads per readable socket and turn: a teacher that floods one pupil must
// not starve the others.
constexpr int kReadsPerTurn = 8;
// Longest poll sleep, and the starting value of NextDeadline; anything not signalled through the
// waker is noticed at most this late.
constexpr int kMaxPollMs = 1000;

}  // namespace

// Network startup runs once, here; a failure is not thrown but kept for Start to report.
Agent::Agent(AgentOptions options)
    : options_(std::move(options)), networkReady_(net::Startup(startupError_)) {}

// Stopping here means the loop thread never outlives the members it uses.
Agent::~Agent() { Stop(); }

// Every failure returns false with a message and starts no thread; only the last step starts the
// loop.
bool Agent::Start(std::string& error) {
  if (!networkReady_) {
    error = startupError_;
    return false;
  }
  // The waker is poll entry 0 on every turn; without it a control call could not cut a poll sleep
  // short.
  if (!waker_.Valid()) {
    error = "no wake-up channel for the event loop: " + net::LastErrorText();
    return false;
  }
  if (!options_.LogPath.empty() && !log_.Open(options_.LogPath, error)) return false;
  // A WakePort of 0 means no magic-packet listener; Run then has only the waker ahead of the
  // pupils' entries.
  if (options_.WakePort != 0) {
    wakeSocket_ = net::OpenUdp(false);
    if (wakeSocket_ == net::kNoSocket || !net::Bind(wakeSocket_, 0, options_.WakePort, true)) {
      error = "cannot listen for magic packets on port " + std::to_string(options_.WakePort) + ": " +
              net::LastErrorText();
      net::Close(wakeSocket_);
      return false;
    }
  }
  // The cache calls back when a picture is ready, so a pupil waiting for one is served on the next
  // turn; it must exist before the loop starts, which reads it.
  cache_ = std::make_unique<FrameCache>(options_.CacheBytes, options_.FrameCycle, options_.Quality,
                                        [this] { waker_.Wake(); });
  loop_ = std::thread([this] { Run(); });
  return true;
}

void Agent::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Makes Stop idempotent: after a join, a second call does nothing. When Start never ran, the
    // first call still sets stopping_ and closes what is open.
    if (stopping_ && !loop_.joinable()) return;
    stopping_ = true;
  }
  // The wake ends the poll; the notify releases Wait callers, whose predicates see stopping_ and
  // return false.
  waker_.Wake();
  changed_.notify_all();
  // The join comes before the cache reset because the loop reads the cache until it ends.
  if (loop_.joinable()) loop_.join();
  cache_.reset();
  net::Close(wakeSocket_);
}

// ---- the control side ---------------------------------------------------------

bool Agent::AddressAllowed(std::uint32_t address) const { return options_.AllowNetwork || IsLoopback(address); }

// The caller must hold mutex_; on a miss it returns null and fills in the error.
Agent::Pupil* Agent::Find(const std::string& name, std::string& error) {
  const auto found = byName_.find(name);
  if (found != byName_.end()) return found->second;
  error = "no pupil " + name;
  return nullptr;
}

// All checks run before the lock and before insertion, so a failed Add leaves no trace.
bool Agent::Add(const PupilConfig& config, std::string& error) {
  if (config.Name.empty() || config.Name.find_first_of(" \t\r\n") != std::string::npos) {
    error = "a name needs at least one character and no blanks";
    return false;
  }
  auto pupil = std::make_unique<Pupil>(config);
  pupil->Session.AutoAnnounce = config.AutoAnnounce;
  pupil->Session.Stream = config.Stream;
  pupil->Session.State = StateAtStart(config.Start);
  if (!config.Source.empty()) {
    pupil->SourceAddress = ParseIPv4(config.Source);
    if (!pupil->SourceAddress) {
      error = "bad source address " + config.Source;
      return false;
    }
  }
  // Per-pupil teacher and port override the agent-wide ones; a port of 0 means the default.
  const std::string teacher = config.Teacher.empty() ? options_.Teacher : config.Teacher;
  if (!net::Resolve(teacher, pupil->TeacherAddress)) {
    error = "cannot resolve teacher " + teacher;
    return false;
  }
  pupil->Port = config.Port != 0 ? config.Port : options_.Port;
  if (!config.Discover.empty()) {
    pupil->DiscoverAddress = ParseIPv4(config.Discover);
    if (!pupil->DiscoverAddress) {
      error = "bad discovery address " + config.Discover;
      return false;
    }
  }
  if (!config.HardwareAddress.empty()) {
    pupil->HardwareAddress = ParseHardwareAddress(config.HardwareAddress);
    if (!pupil->HardwareAddress) {
      error = "bad hardware address " + config.HardwareAddress;
      return false;
    }
  }
  for (const auto address : {std::optional<std::uint32_t>(pupil->TeacherAddress), pupil->DiscoverAddress,
                             pupil->SourceAddress})
    if (address && !AddressAllowed(*address)) {
      error = FormatIPv4(*address) + " is outside 127.0.0.0/8 (allow it with --allow-network)";
      return false;
    }
  if (config.Width < 1 || config.Height < 1 || config.Fps < 1) {
    error = "screen and frame rate must be positive";
    return false;
  }

  std::lock_guard lock(mutex_);
  // Names are unique; a second Add with the same name fails under the lock, so two threads cannot
  // both insert it.
  if (byName_.count(config.Name)) {
    error = "pupil " + config.Name + " exists";
    return false;
  }
  // The map keeps a raw pointer; moving the unique_ptr into pupils_ does not move the Pupil, so
  // the pointer stays valid.
  byName_[config.Name] = pupil.get();
  std::vector<LogField> fields = {Text("source", config.Source), Number("width", config.Width),
                                  Number("height", config.Height), Text("start", StartStateName(config.Start)),
                                  Text("stream", StreamModeName(config.Stream))};
  if (config.Fill) fields.push_back(Text("colour", FormatColour(*config.Fill)));
  Log(*pupil, "added", fields);
  pupils_.push_back(std::move(pupil));
  return true;
}

bool Agent::Connect(const std::string& name, std::string& error) {
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    // Off and Asleep pupils need Wake first; the power test expects this error.
    if (pupil->State == Phase::Off || pupil->State == Phase::Asleep) {
      error = name + " is " + (pupil->State == Phase::Off ? "switched off" : "asleep") + "; wake it";
      return false;
    }
    // Only an Idle pupil starts; in any other phase the call succeeds and changes nothing.
    // Resetting Attempts gives the retry limit a fresh count.
    if (pupil->State == Phase::Idle) {
      pupil->Attempts = 0;
      Begin(*pupil);
    }
  }
  waker_.Wake();
  return true;
}

bool Agent::Disconnect(const std::string& name, std::string& error) {
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    // Idle ends any retrying, whatever the phase; the notify below releases WaitOffline.
    Close(*pupil, Phase::Idle, "disconnect");
  }
  waker_.Wake();
  changed_.notify_all();
  return true;
}

bool Agent::Wake(const std::string& name, std::string& error) {
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    if (pupil->State != Phase::Off && pupil->State != Phase::Asleep) {
      error = name + " is neither switched off nor asleep";
      return false;
    }
    // WakeUp starts discovery or a connection at once; the wake lets the loop poll the new socket.
    WakeUp(*pupil);
  }
  waker_.Wake();
  return true;
}

bool Agent::Send(const std::string& name, const std::string& command, const std::string& argument,
                 std::string& error) {
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    if (pupil->State != Phase::Online) {
      error = name + " is not connected";
      return false;
    }
    const bool named = pupil->Session.Named();
    // The line goes through the session, so it is encrypted under the current send key and may
    // itself switch keys (XHKEY) or mark the pupil named (NAME).
    Enqueue(*pupil, pupil->Session.Line(ByteChars(command), ByteChars(argument)));
    // When this line was the name, NameEnd becomes the queued byte count: with 40 bytes queued so
    // far, IsConnected holds only once 40 bytes are sent.
    if (!named && pupil->Session.Named()) pupil->NameEnd = pupil->Queued;
    Log(*pupil, "sent", {Text("command", command), Text("argument", argument)});
  }
  waker_.Wake();
  return true;
}

bool Agent::Raw(const std::string& name, const std::string& bytes, std::string& error) {
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    if (pupil->State != Phase::Online) {
      error = name + " is not connected";
      return false;
    }
    // The bytes go out exactly as given, with no encryption and no line end added.
    Enqueue(*pupil, bytes);
    Log(*pupil, "raw", {Number("bytes", static_cast<long long>(bytes.size()))});
  }
  waker_.Wake();
  return true;
}

// Two lock sections: between them the pupil may change or disconnect, so it is looked up again and
// must be Online. A negative cut sends the whole frame; otherwise the SCDATA header still states
// the full size but only the first cut bytes follow, and then the connection closes.
bool Agent::SendFrame(const std::string& name, long long cut, std::string& error) {
  FrameKey key;
  unsigned index = 0;
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    key = FrameKeyOf(*pupil);
    index = pupil->FrameIndex;
  }
  // Encoding may take a while: not under the mutex, or the loop would stall.
  Frame frame = cache_->Wait(key, index, std::chrono::seconds(10));
  if (!frame) {
    error = "the picture was not ready in time";
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    if (pupil->State != Phase::Online) {
      error = name + " is not connected";
      return false;
    }
    frame = FrameAsSent(*pupil, std::move(frame));
    // The cut is clamped to the frame: a 3000-byte frame with cut=100 announces 3000 and sends
    // 100; with cut=5000 it sends all 3000 and still closes.
    const std::size_t end = cut >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(cut), frame->size()) : frame->size();
    Log(*pupil, "frame", {Number("index", pupil->FrameIndex), Number("bytes", static_cast<long long>(frame->size())),
                          Number("sent", static_cast<long long>(end))});
    ++pupil->FrameIndex;
    ++pupil->FramesSent;
    Enqueue(*pupil, pupil->Session.Line(L"SCDATA", std::to_wstring(frame->size())));
    // Set before the Enqueue below, which flushes at once; if the bytes all leave in that call,
    // Flush closes the connection there.
    pupil->CloseWhenSent = cut >= 0;
    Enqueue(*pupil, frame, end);  // with a cut, the connection may end right here
  }
  waker_.Wake();
  return true;
}

bool Agent::ClearReceived(const std::string& name, std::string& error) {
  std::lock_guard lock(mutex_);
  Pupil* pupil = Find(name, error);
  if (!pupil) return false;
  // Lets a later WaitReceived match only commands that arrive after this call; nothing for the
  // loop to do, so no wake.
  pupil->Session.Received.clear();
  return true;
}

bool Agent::SetStreamMode(const std::string& name, StreamMode mode, std::string& error) {
  {
    std::lock_guard lock(mutex_);
    Pupil* pupil = Find(name, error);
    if (!pupil) return false;
    // Only the mode changes, not Streaming; SendsFrames reads the mode afresh on every turn.
    pupil->Session.Stream = mode;
    Log(*pupil, "stream-mode", {Text("mode", StreamModeName(mode))});
  }
  waker_.Wake();  // a pupil waiting for its picture may send it now, or no longer
  return true;
}

// NameEnd is reset to 0 for each connection, so an older connection's name never counts; Sent must
// reach the end of the name line, not just have queued it.
bool Agent::IsConnected(const Pupil& pupil) const {
  return pupil.State == Phase::Online && pupil.Session.TeacherKeyed() && pupil.NameEnd != 0 &&
         pupil.Sent >= pupil.NameEnd;
}

PupilSnapshot Agent::SnapshotOf(const Pupil& pupil) const {
  // These names are indexed by the Phase value and must follow the Phase enum's order.
  static const char* const kPhases[] = {"idle", "discovering", "connecting", "online",
                                        "waiting", "off", "asleep", "rebooting"};
  PupilSnapshot s;
  s.Name = pupil.Config.Name;
  s.Phase = kPhases[static_cast<int>(pupil.State)];
  s.Online = pupil.State == Phase::Online;
  s.Connected = IsConnected(pupil);
  s.State = pupil.Session.State;
  // Streaming is reported only while online.
  s.Streaming = pupil.State == Phase::Online && pupil.Session.Streaming;
  s.Stream = pupil.Session.Stream;
  s.Fill = pupil.Config.Fill;
  s.FramesSent = pupil.FramesSent;
  s.FramesSkipped = pupil.FramesSkipped;
  s.Connects = pupil.Connects;
  s.Source = pupil.SourceAddress ? FormatIPv4(*pupil.SourceAddress) : "";
  s.Teacher = FormatIPv4(pupil.TeacherAddress) + ":" + std::to_string(pupil.Port);
  for (const auto& received : pupil.Session.Received) s.Received.push_back(CommandEntry(received.Command, received.Argument));
  return s;
}

// Returns a copy made under the lock, or nullopt for an unknown name.
std::optional<PupilSnapshot> Agent::Snapshot(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::string error;
  const Pupil* pupil = Find(name, error);
  if (!pupil) return std::nullopt;
  return SnapshotOf(*pupil);
}

// Counts over all pupils under one lock, so the three numbers belong to the same moment.
AgentSummary Agent::Summary() {
  std::lock_guard lock(mutex_);
  AgentSummary summary;
  summary.Pupils = pupils_.size();
  for (const auto& pupil : pupils_) {
    summary.Online += pupil->State == Phase::Online;
    summary.Connected += IsConnected(*pupil);
    summary.Streaming += pupil->State == Phase::Online && pupil->Session.Streaming;
  }
  return summary;
}

bool Agent::WaitConnected(const std::string& name, int ms, std::string& error) {
  std::unique_lock lock(mutex_);
  Pupil* pupil = Find(name, error);
  if (!pupil) return false;
  // With a predicate, wait_for returns the predicate's last value; stopping_ makes it true so the
  // wait ends, but the call then reports failure.
  if (changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_ || IsConnected(*pupil); }) &&
      !stopping_)
    return true;
  // An Online pupil that has not finished its announcement gets ", not named" appended.
  error = "timeout: " + name + " is " + SnapshotOf(*pupil).Phase + (pupil->State == Phase::Online ? ", not named" : "");
  return false;
}

bool Agent::WaitOffline(const std::string& name, int ms, std::string& error) {
  std::unique_lock lock(mutex_);
  Pupil* pupil = Find(name, error);
  if (!pupil) return false;
  if (changed_.wait_for(lock, std::chrono::milliseconds(ms),
                        [&] { return stopping_ || pupil->State != Phase::Online; }) &&
      !stopping_)
    return true;
  error = "timeout: " + name + " is still online";
  return false;
}

bool Agent::WaitReceived(const std::string& name, const std::string& command, int ms, std::string& entry,
                         std::string& error) {
  std::unique_lock lock(mutex_);
  Pupil* pupil = Find(name, error);
  if (!pupil) return false;
  const std::wstring wanted = ByteChars(command);
  // Scans newest first, so entry is the latest matching command; older entries still match unless
  // cleared, which is why callers clear before sending.
  const auto seen = [&] {
    const auto& received = pupil->Session.Received;
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (it->Command == wanted) {
        entry = CommandEntry(it->Command, it->Argument);
        return true;
      }
    return false;
  };
  if (changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_ || seen(); }) && !stopping_)
    return true;
  error = "timeout: " + name + " has not received " + command;
  return false;
}

// With no pupils all_of is true, so this returns true at once.
bool Agent::WaitAllConnected(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] {
    return stopping_ || std::all_of(pupils_.begin(), pupils_.end(), [&](const auto& p) { return IsConnected(*p); });
  }) && !stopping_;
}

// ---- the event loop -------------------------------------------------------------

void Agent::Log(const Pupil& pupil, const char* event, const std::vector<LogField>& fields) {
  // Written lines are flushed by Run before each poll, and again when the loop ends.
  log_.Write(pupil.Config.Name, event, fields);
}

// Pupils differing in size, name or fill use separate cache entries.
FrameKey Agent::FrameKeyOf(const Pupil& pupil) const {
  return FrameKey{pupil.Config.Width, pupil.Config.Height, pupil.Config.Name, pupil.Config.Fill};
}

void Agent::Run() {
  std::vector<net::PollEntry> entries;
  // Runs parallel to entries from firstPupil on, one element per pupil socket.
  std::vector<std::pair<Pupil*, bool>> owners;  // per pupil entry: the pupil, and whether it is its UDP socket
  // The loop holds mutex_ throughout, except while it sleeps in poll.
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    RunTimers(Clock::now());

    entries.clear();
    owners.clear();
    entries.push_back({waker_.PollHandle(), net::kReadable, 0});
    if (wakeSocket_ != net::kNoSocket) entries.push_back({wakeSocket_, net::kReadable, 0});
    const std::size_t firstPupil = entries.size();
    for (const auto& pupil : pupils_) {
      if (pupil->Tcp != net::kNoSocket) {
        short events = net::kReadable;
        // A connecting socket is watched only for writable, which signals the connect result.
        // Otherwise writable is asked for only while output waits, since an idle socket is almost
        // always writable and would make poll spin.
        if (pupil->State == Phase::Connecting) events = net::kWritable;
        else if (!pupil->Out.empty()) events |= net::kWritable;
        entries.push_back({pupil->Tcp, events, 0});
        owners.emplace_back(pupil.get(), false);
      }
      if (pupil->Udp != net::kNoSocket) {
        entries.push_back({pupil->Udp, net::kReadable, 0});
        owners.emplace_back(pupil.get(), true);
      }
    }
    const auto now = Clock::now();
    // Rounded up: waking a little early would only spin until the deadline.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(NextDeadline(now) - now).count();
    // Past deadlines give 0, so poll returns at once; distant ones are capped at kMaxPollMs.
    const int timeout = static_cast<int>(std::clamp<long long>(wait, 0, kMaxPollMs));

    log_.Flush();
    // Released so control calls can take the mutex during the sleep; they wake the loop
    // afterwards.
    lock.unlock();
    const int ready = net::Poll(entries.data(), entries.size(), timeout);
    lock.lock();
    if (stopping_) break;
    if (ready > 0) {
      // Draining keeps the waker from staying readable and spinning the loop.
      if (entries[0].revents) waker_.Drain();
      // firstPupil is 2 exactly when the wake socket is in the set.
      if (firstPupil == 2 && entries[1].revents) OnWakePacket();
      for (std::size_t i = firstPupil; i < entries.size(); ++i) {
        const short revents = entries[i].revents;
        if (!revents) continue;
        const auto [owner, isUdp] = owners[i - firstPupil];
        Pupil& pupil = *owner;
        if (isUdp) {
          // Handling this pupil's TCP entry may already have closed or reopened its UDP socket in
          // this turn.
          if (pupil.Udp == entries[i].fd) OnDiscoveryAnswer(pupil);
          continue;
        }
        if (pupil.Tcp != entries[i].fd) continue;  // closed earlier in this turn
        if (pupil.State == Phase::Connecting) {
          OnConnectable(pupil);
          continue;
        }
        // Failures also go to OnReadable, where the failed receive closes the connection.
        if (revents & (net::kReadable | net::kFailed)) OnReadable(pupil);
        // Checked again because OnReadable may have closed the socket.
        if (pupil.Tcp == entries[i].fd && (revents & net::kWritable)) Flush(pupil);
      }
    }
    // Every turn may have changed a state that a Wait predicate tests.
    changed_.notify_all();
  }
  // Each pupil ends Idle, which logs stream-off and disconnect events before the final flush.
  for (auto& pupil : pupils_) Close(*pupil, Phase::Idle, "stop");
  log_.Flush();
  changed_.notify_all();
}

Agent::Clock::time_point Agent::NextDeadline(Clock::time_point now) const {
  Clock::time_point next = now + std::chrono::milliseconds(kMaxPollMs);
  for (const auto& pupil : pupils_) {
    switch (pupil->State) {
      case Phase::Discovering:
      case Phase::Connecting:
      case Phase::Waiting:
      case Phase::Rebooting:
        // Each phase with a timer contributes its Due; Idle, Off and Asleep have none.
        next = std::min(next, pupil->Due);
        break;
      case Phase::Online:
        // A pupil waiting for its picture is woken by the cache instead.
        if (SendsFrames(*pupil) && !pupil->WaitingForFrame) next = std::min(next, pupil->NextFrame);
        break;
      default:
        break;
    }
  }
  return next;
}

// Runs at the start of each turn. An Online pupil whose picture was not ready is retried on every
// turn until the cache has it.
void Agent::RunTimers(Clock::time_point now) {
  for (const auto& owned : pupils_) {
    Pupil& pupil = *owned;
    switch (pupil.State) {
      case Phase::Waiting:
        if (now >= pupil.Due) Begin(pupil);
        break;
      case Phase::Rebooting:
        if (now >= pupil.Due) {
          pupil.Session.State = StateAtStart(pupil.Config.Start);
          Log(pupil, "power", {Text("state", "on")});
          Begin(pupil);
        }
        break;
      case Phase::Discovering:
        if (now >= pupil.Due) {
          // Attempts counts requests after the first. With RetryLimit 3, requests go out at counts
          // 0 to 3, and the fifth due time gives up.
          if (++pupil.Attempts > options_.RetryLimit) {
            Log(pupil, "gave-up", {Number("attempts", pupil.Attempts)});
            Close(pupil, Phase::Idle, "no teacher answered");
          } else {
            SendDiscovery(pupil);
          }
        }
        break;
      case Phase::Connecting:
        // A timed-out connect counts toward the retry limit like any other failure.
        if (now >= pupil.Due) Failed(pupil, "connect timed out");
        break;
      case Phase::Online:
        if (SendsFrames(pupil) && (pupil.WaitingForFrame || now >= pupil.NextFrame)) SendNextFrame(pupil, now);
        break;
      default:
        break;
    }
  }
}

// A discovery address means the teacher is first found by broadcast request; otherwise the
// configured teacher address is used directly.
void Agent::Begin(Pupil& pupil) {
  if (pupil.DiscoverAddress) StartDiscovery(pupil);
  else StartConnect(pupil);
}

void Agent::StartDiscovery(Pupil& pupil) {
  net::Close(pupil.Udp);
  pupil.Udp = net::OpenUdp(true);
  // The answer comes to the classroom port at the address we list, so that
  // is where we listen.
  if (pupil.Udp == net::kNoSocket || !net::Bind(pupil.Udp, pupil.SourceAddress.value_or(0), pupil.Port, true)) {
    Failed(pupil, "cannot listen for the teacher's answer: " + net::LastErrorText());
    return;
  }
  pupil.State = Phase::Discovering;
  SendDiscovery(pupil);
}

void Agent::SendDiscovery(Pupil& pupil) {
  // Lists the pupil's own address in the request; without a source, 127.0.0.1.
  const std::string own = pupil.SourceAddress ? FormatIPv4(*pupil.SourceAddress) : "127.0.0.1";
  const std::string datagram = DiscoveryRequest({own});
  // A failed send is only logged; the due time below still brings the next attempt.
  if (!net::SendTo(pupil.Udp, datagram.data(), datagram.size(), *pupil.DiscoverAddress, pupil.Port))
    Log(pupil, "error", {Text("text", "discovery request not sent: " + net::LastErrorText())});
  else
    Log(pupil, "discovery-sent", {Text("to", FormatIPv4(*pupil.DiscoverAddress)), Number("attempt", pupil.Attempts)});
  pupil.Due = Clock::now() + std::chrono::milliseconds(options_.RetryMs);
}

void Agent::OnDiscoveryAnswer(Pupil& pupil) {
  char buffer[1024];
  // Reads at most kReadsPerTurn datagrams. Other datagrams and answers from disallowed addresses
  // are skipped, and the first valid answer sets the teacher address; the answer's port is not
  // used.
  for (int i = 0; i < kReadsPerTurn; ++i) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    const long received = net::ReceiveFrom(pupil.Udp, buffer, sizeof buffer, address, port);
    if (received <= 0) return;
    if (!IsDiscoveryAnswer(buffer, static_cast<std::size_t>(received))) continue;
    if (!AddressAllowed(address)) {
      Log(pupil, "error", {Text("text", "answer from " + FormatIPv4(address) + " outside 127.0.0.0/8 ignored")});
      continue;
    }
    pupil.TeacherAddress = address;
    Log(pupil, "discovered", {Text("teacher", FormatIPv4(address))});
    net::Close(pupil.Udp);
    StartConnect(pupil);
    return;
  }
}

// Each attempt gets a fresh socket. Binding the source with port 0 makes the teacher see the
// pupil's own address. The connect is non-blocking: its result arrives through OnConnectable or
// the timeout in RunTimers.
void Agent::StartConnect(Pupil& pupil) {
  net::Close(pupil.Udp);
  net::Close(pupil.Tcp);
  pupil.Tcp = net::OpenTcp();
  if (pupil.Tcp == net::kNoSocket) {
    Failed(pupil, "no socket: " + net::LastErrorText());
    return;
  }
  if (pupil.SourceAddress && !net::Bind(pupil.Tcp, *pupil.SourceAddress, 0, false)) {
    Failed(pupil, "cannot bind " + FormatIPv4(*pupil.SourceAddress) + ": " + net::LastErrorText());
    return;
  }
  Log(pupil, "connecting", {Text("teacher", FormatIPv4(pupil.TeacherAddress)), Number("port", pupil.Port),
                            Number("attempt", pupil.Attempts)});
  if (!net::StartConnect(pupil.Tcp, pupil.TeacherAddress, pupil.Port)) {
    Failed(pupil, net::LastErrorText());
    return;
  }
  pupil.State = Phase::Connecting;
  pupil.Due = Clock::now() + std::chrono::milliseconds(options_.ConnectTimeoutMs);
}

void Agent::OnConnectable(Pupil& pupil) {
  // A nonzero result counts as a failed attempt, like a timeout.
  const int error = net::ConnectResult(pupil.Tcp);
  if (error != 0) {
    Failed(pupil, "connect failed (error " + std::to_string(error) + ")");
    return;
  }
  pupil.State = Phase::Online;
  // Attempts return to 0 after a success, so later failures count from scratch.
  pupil.Attempts = 0;
  ++pupil.Connects;
  pupil.Reader.Reset();
  pupil.Out.clear();
  // Byte counters start over with each connection, which IsConnected relies on.
  pupil.Queued = pupil.Sent = pupil.NameEnd = 0;
  pupil.CloseWhenSent = false;
  pupil.WaitingForFrame = false;
  // An empty configured key gives a new random key on every connection.
  pupil.Session.Connected(pupil.Config.Key.empty() ? RandomKeyText() : ByteChars(pupil.Config.Key));
  std::uint32_t local = 0;
  std::uint16_t localPort = 0;
  net::LocalAddress(pupil.Tcp, local, localPort);
  Log(pupil, "connected", {Text("local", FormatIPv4(local) + ":" + std::to_string(localPort))});
}

void Agent::OnReadable(Pupil& pupil) {
  // Used only by the loop thread, so one buffer per thread is enough.
  static thread_local std::vector<char> buffer(kReadBuffer);
  // Stops once the pupil leaves Online, since a handled line may have closed it.
  for (int i = 0; i < kReadsPerTurn && pupil.State == Phase::Online; ++i) {
    const long received = net::Receive(pupil.Tcp, buffer.data(), buffer.size());
    // 0 means nothing more to read now; a value below 0 is taken as the teacher closing.
    if (received == 0) break;
    if (received < 0) {
      Close(pupil, Phase::Waiting, "the teacher closed the connection");
      return;
    }
    pupil.Reader.Feed(buffer.data(), static_cast<std::size_t>(received));
    std::string line;
    for (;;) {
      const auto result = pupil.Reader.Next(line);
      if (result == LineReader::Result::None) break;
      if (result == LineReader::Result::TooLong) {
        // Dropping the connection discards the partial line; the pupil then retries like after any
        // lost connection.
        Close(pupil, Phase::Waiting, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        return;
      }
      HandleLine(pupil, line);
      // After a power command the remaining buffered lines are dropped with the connection,
      // because Close resets the reader.
      if (pupil.State != Phase::Online) return;
    }
  }
}

void Agent::HandleLine(Pupil& pupil, const std::string& line) {
  std::string answer;
  // These three values taken before TeacherLine show afterwards what the line changed.
  const std::size_t before = pupil.Session.Received.size();
  const bool named = pupil.Session.Named();
  const bool streaming = pupil.Session.Streaming;
  const Effect effect = pupil.Session.TeacherLine(line, answer);
  // An undecryptable line is logged and ignored; the connection stays up.
  if (effect == Effect::Drop) {
    Log(pupil, "undecryptable", {Number("bytes", static_cast<long long>(line.size()))});
    return;
  }
  if (pupil.Session.Received.size() > before) {
    const auto& received = pupil.Session.Received.back();
    Log(pupil, "received",
        {Text("command", CharBytes(received.Command)), Text("argument", CharBytes(received.Argument))});
  }
  if (!answer.empty()) Enqueue(pupil, std::move(answer));
  // The answer was queued just above, so NameEnd covers the XHKEY and NAME lines of the
  // announcement.
  if (!named && pupil.Session.Named()) {
    pupil.NameEnd = pupil.Queued;
    Log(pupil, "announced", {Text("key", CharBytes(pupil.Session.SendKey()))});
  }
  LogStreaming(pupil, streaming);
  switch (effect) {
    case Effect::StartStream:
      // The first frame is due at once, so it follows the SCSTART answer in this turn's RunTimers
      // rather than one period later.
      pupil.NextFrame = Clock::now();
      pupil.WaitingForFrame = false;
      break;
    case Effect::PowerOff:
      // Close logs the disconnect and the end of the stream first, then this logs the power event.
      Close(pupil, Phase::Off, "shut down");
      Log(pupil, "power", {Text("state", "off")});
      break;
    case Effect::Reboot:
      Close(pupil, Phase::Rebooting, "restarting");
      // Set after Close, which sets Due only for Waiting.
      pupil.Due = Clock::now() + std::chrono::milliseconds(options_.RebootMs);
      Log(pupil, "power", {Text("state", "rebooting")});
      break;
    case Effect::Sleep:
      Close(pupil, Phase::Asleep, "asleep");
      Log(pupil, "power", {Text("state", "asleep")});
      break;
    default:
      break;
  }
}

void Agent::Enqueue(Pupil& pupil, std::string bytes) {
  const std::size_t size = bytes.size();
  Enqueue(pupil, std::make_shared<const std::string>(std::move(bytes)), size);
}

// A zero end queues nothing. Queued counts the bytes meant to be sent and is compared with Sent;
// flushing at once lets short lines leave without waiting for poll.
void Agent::Enqueue(Pupil& pupil, Frame bytes, std::size_t end) {
  if (end == 0) return;
  pupil.Queued += end;
  pupil.Out.push_back(Chunk{std::move(bytes), 0, end});
  Flush(pupil);
}

void Agent::Flush(Pupil& pupil) {
  while (!pupil.Out.empty() && pupil.Tcp != net::kNoSocket) {
    Chunk& chunk = pupil.Out.front();
    const long sent = net::Send(pupil.Tcp, chunk.Bytes->data() + chunk.Offset, chunk.End - chunk.Offset);
    if (sent < 0) {
      Close(pupil, Phase::Waiting, "send failed: " + net::LastErrorText());
      return;
    }
    if (sent == 0) return;  // the socket is full: poll tells when to go on
    chunk.Offset += static_cast<std::size_t>(sent);
    pupil.Sent += static_cast<std::uint64_t>(sent);
    if (chunk.Offset == chunk.End) pupil.Out.pop_front();
  }
  // Closes only after every queued byte has gone, including the cut frame's part.
  if (pupil.Out.empty() && pupil.CloseWhenSent) Close(pupil, Phase::Waiting, "vanished mid-frame");
}

// Mute and NoFrames never send pictures, even while Streaming is set.
bool Agent::SendsFrames(const Pupil& pupil) const {
  return pupil.Session.Streaming &&
         (pupil.Session.Stream == StreamMode::Normal || pupil.Session.Stream == StreamMode::Corrupt);
}

Frame Agent::FrameAsSent(const Pupil& pupil, Frame frame) const {
  // Corrupt mode damages a new copy; the cached frame stays whole for other pupils.
  if (pupil.Session.Stream != StreamMode::Corrupt || !frame) return frame;
  return std::make_shared<const std::string>(DamageJpeg(*frame));
}

void Agent::LogStreaming(const Pupil& pupil, bool before) {
  // Logs only changes, so each stream shows as one "on" and one "off" event.
  if (pupil.Session.Streaming == before) return;
  if (pupil.Session.Streaming)
    Log(pupil, "stream", {Text("state", "on"), Text("mode", StreamModeName(pupil.Session.Stream))});
  else
    Log(pupil, "stream", {Text("state", "off")});
}

void Agent::SendNextFrame(Pupil& pupil, Clock::time_point now) {
  // The period is in microseconds: fps 25 gives 40000, fps 3 gives 333333.
  const auto period = std::chrono::microseconds(1000000 / pupil.Config.Fps);
  // A retry while waiting does not advance the schedule again.
  if (!pupil.WaitingForFrame) {
    pupil.NextFrame += period;
    // With a 40 ms period and NextFrame 100 ms late, the schedule restarts at now instead of
    // sending several frames in a row.
    if (pupil.NextFrame < now - period) pupil.NextFrame = now;  // fell behind: do not burst
  }
  if (!pupil.Out.empty()) {
    // The teacher has not taken the last picture yet: skip this one rather
    // than pile pictures up in memory.
    ++pupil.FramesSkipped;
    // The next try comes at the next slot, not on every turn.
    pupil.WaitingForFrame = false;
    return;
  }
  const Frame cached = cache_->Get(FrameKeyOf(pupil), pupil.FrameIndex);
  if (!cached) {
    // The cache wakes the loop when the picture is ready; RunTimers retries on every turn until
    // then.
    pupil.WaitingForFrame = true;
    return;
  }
  pupil.WaitingForFrame = false;
  // The index does not advance, so the same picture is asked for again next period.
  if (cached->empty()) return;  // the encoder failed; nothing sensible to send
  const Frame frame = FrameAsSent(pupil, cached);
  // The header carries the size of the bytes actually sent, damaged copy included, so exactly n
  // bytes follow each SCDATA n.
  Enqueue(pupil, pupil.Session.Line(L"SCDATA", std::to_wstring(frame->size())));
  Enqueue(pupil, frame, frame->size());
  Log(pupil, "frame", {Number("index", pupil.FrameIndex), Number("bytes", static_cast<long long>(frame->size()))});
  ++pupil.FrameIndex;
  ++pupil.FramesSent;
}

// Works from any phase; only a pupil that was Online logs a disconnect. Streaming is cleared, so a
// new connection needs SCSTART again.
void Agent::Close(Pupil& pupil, Phase next, const std::string& reason) {
  const bool wasOnline = pupil.State == Phase::Online;
  net::Close(pupil.Tcp);
  net::Close(pupil.Udp);
  pupil.Out.clear();
  pupil.Reader.Reset();
  pupil.CloseWhenSent = false;
  const bool streaming = pupil.Session.Streaming;
  pupil.Session.Streaming = false;
  LogStreaming(pupil, streaming);
  pupil.WaitingForFrame = false;
  if (wasOnline) Log(pupil, "disconnected", {Text("reason", reason)});
  pupil.State = next;
  if (next == Phase::Waiting) {
    pupil.Due = Clock::now() + std::chrono::milliseconds(options_.RetryMs);
    // After a lost live connection the retry limit counts from zero; failed connects keep their
    // count.
    if (wasOnline) pupil.Attempts = 0;
  }
}

void Agent::Failed(Pupil& pupil, const std::string& reason) {
  Log(pupil, "connect-failed", {Text("reason", reason), Number("attempt", pupil.Attempts)});
  // With RetryLimit 200, the 201st failure in a row gives up and leaves the pupil Idle.
  if (++pupil.Attempts > options_.RetryLimit) {
    Log(pupil, "gave-up", {Number("attempts", pupil.Attempts)});
    Close(pupil, Phase::Idle, reason);
    return;
  }
  Close(pupil, Phase::Waiting, reason);
}

void Agent::WakeUp(Pupil& pupil) {
  // A computer that was switched off starts afresh; a sleeping one keeps
  // what it had.
  if (pupil.State == Phase::Off) pupil.Session.State = StateAtStart(pupil.Config.Start);
  Log(pupil, "power", {Text("state", "on")});
  // A woken pupil gets its full retry allowance, whether woken by command or by packet.
  pupil.Attempts = 0;
  Begin(pupil);
}

void Agent::OnWakePacket() {
  std::uint8_t buffer[1024];
  for (int i = 0; i < kReadsPerTurn; ++i) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    const long received =
        net::ReceiveFrom(wakeSocket_, reinterpret_cast<char*>(buffer), sizeof buffer, address, port);
    if (received <= 0) return;
    const auto target = MagicPacketTarget(buffer, static_cast<std::size_t>(received));
    if (!target) continue;
    for (auto& pupil : pupils_)
      if (pupil->HardwareAddress == target && (pupil->State == Phase::Off || pupil->State == Phase::Asleep)) {
        Log(*pupil, "magic-packet", {Text("from", FormatIPv4(address))});
        WakeUp(*pupil);
      }
  }
}

}  // namespace agent
