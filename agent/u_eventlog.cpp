/*
 * Open either writes to standard error or creates (or empties) the file at the path; Write turns
 * each event into one JSON object line holding wall-clock seconds and seconds since construction.
 * The destructor flushes, but closes only a file that Open itself opened.
 */
#include "agent/u_eventlog.h"

#include <cerrno>
#include <cstring>

namespace agent {

EventLog::~EventLog() {
  if (!file_) return;
  std::fflush(file_);
  // Standard error is flushed but never closed, because owned_ is set only after a successful
  // fopen.
  if (owned_) std::fclose(file_);
}

bool EventLog::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    file_ = stderr;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

void EventLog::Write(const std::string& pupil, const char* event, const std::vector<LogField>& fields) {
  if (!file_) return;
  using namespace std::chrono;
  const double wall = duration<double>(system_clock::now().time_since_epoch()).count();
  const double since = duration<double>(steady_clock::now() - start_).count();
  std::string line;
  char number[64];
  std::snprintf(number, sizeof number, "{\"ts\":%.6f,\"t\":%.6f", wall, since);
  line += number;
  line += ",\"pupil\":" + JsonString(pupil) + ",\"event\":" + JsonString(event);
  for (const auto& field : fields) line += ",\"" + std::string(field.Key) + "\":" + field.Json;
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), file_);
}

void EventLog::Flush() {
  if (file_) std::fflush(file_);
}

}  // namespace agent
