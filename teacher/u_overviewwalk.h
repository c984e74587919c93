// The classroom overview asks pupils for a picture in turn rather than
// having the whole class stream at once: at most kAtOnce pupils stream at a
// time, each until its first frame arrives or kFrameWithin has passed, and a
// round over the class begins at most once every kRoundEvery. So the
// network and the console carry about the same load for 5 pupils as for
// 100; only the pictures get older. Portable and clock-driven, so that its
// rules are tested without sockets or windows.
#pragma once
#include <chrono>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "teacher/u_roster.h"

class TOverviewWalk {
 public:
  using Clock = std::chrono::steady_clock;
  using Pupil = TComputer*;

  static constexpr size_t kAtOnce = 4;
  static constexpr Clock::duration kFrameWithin = std::chrono::seconds(3);
  static constexpr Clock::duration kRoundEvery = std::chrono::seconds(1);

  // The pupils that may be asked now, in list order: asks the next ones of
  // the round while fewer than kAtOnce stream, and begins the next round
  // when this one is over and its time has come. Returns those to ask.
  std::vector<Pupil> Advance(Clock::time_point now, const std::vector<Pupil>& candidates);
  // Those whose frame did not come in time, passed over for this round:
  // to be told to stop.
  std::vector<Pupil> Overdue(Clock::time_point now);
  // A frame has come from the pupil: true when the walk was waiting for it
  // (the pupil is then to be told to stop), false for a late one.
  bool Delivered(Pupil pupil);
  // The pupil leaves the walk without being told to stop: it went away, or
  // the viewer took its stream over. It is asked again in its turn.
  void Forget(Pupil pupil);
  // Ends the walk; returns every pupil asked and not yet told to stop. The
  // next Advance begins a new round.
  std::vector<Pupil> Stop();

  bool Waiting(Pupil pupil) const { return waiting_.count(pupil) != 0; }
  size_t WaitingCount() const { return waiting_.size(); }

 private:
  std::unordered_map<Pupil, Clock::time_point> waiting_;  // asked, with the time its frame is due
  std::unordered_set<Pupil> asked_;                        // in this round
  Clock::time_point roundBegan_{};
  bool inRound_ = false;
};
