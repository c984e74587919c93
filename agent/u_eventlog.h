// The event log: one JSON object per line, with a wall-clock timestamp
// ("ts", seconds since 1970) and the seconds since the simulator started
// ("t"), so tests and benchmarks can line the simulator's view up with the
// teacher's. The owner serialises the calls.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "agent/u_agentwire.h"

namespace agent {

struct LogField {
  const char* Key;
  std::string Json;  // the value, already in JSON form
};
inline LogField Text(const char* key, const std::string& value) { return {key, JsonString(value)}; }
inline LogField Number(const char* key, long long value) { return {key, std::to_string(value)}; }

class EventLog {
 public:
  EventLog() : start_(std::chrono::steady_clock::now()) {}
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // "-" writes to standard error (standard output carries the control replies).
  bool Open(const std::string& path, std::string& error);
  bool Enabled() const { return file_ != nullptr; }
  void Write(const std::string& pupil, const char* event, const std::vector<LogField>& fields = {});
  void Flush();

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace agent
