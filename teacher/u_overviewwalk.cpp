/*
 * Drives the overview's turn-taking from the caller's clock. asked_ records who has had a turn
 * this round, and waiting_ records who is streaming, with a deadline. Advance fills free slots
 * from the candidates; Overdue, Delivered, Forget and Stop take pupils out of waiting_. A round
 * ends once every candidate has been asked and none is still waiting.
 */
#include "teacher/u_overviewwalk.h"

std::vector<TOverviewWalk::Pupil> TOverviewWalk::Advance(Clock::time_point now, const std::vector<Pupil>& candidates) {
  std::vector<Pupil> ask;
  // The first candidate not yet asked this round; null once all have been.
  const auto next = [&] {
    for (Pupil pupil : candidates)
      if (!asked_.count(pupil)) return pupil;
    return Pupil{nullptr};
  };
  const bool roundOver = inRound_ && !next() && waiting_.empty();
  if (!inRound_ || roundOver) {
    // The next round waits for its time.
    if (roundOver && now - roundBegan_ < kRoundEvery) return ask;
    asked_.clear();
    roundBegan_ = now;
    inRound_ = true;
  }
  // The round's start is kept from its first call, so kRoundEvery counts from when the round
  // began, not from when it ended.
  while (waiting_.size() < kAtOnce) {
    const Pupil pupil = next();
    if (!pupil) break;
    asked_.insert(pupil);
    waiting_[pupil] = now + kFrameWithin;
    ask.push_back(pupil);
  }
  return ask;
}

std::vector<TOverviewWalk::Pupil> TOverviewWalk::Overdue(Clock::time_point now) {
  std::vector<Pupil> overdue;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (now >= it->second) {
      overdue.push_back(it->first);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return overdue;
}

bool TOverviewWalk::Delivered(Pupil pupil) { return waiting_.erase(pupil) != 0; }

// Dropping it from asked_ too lets the current round ask it again.
void TOverviewWalk::Forget(Pupil pupil) {
  waiting_.erase(pupil);
  asked_.erase(pupil);
}

std::vector<TOverviewWalk::Pupil> TOverviewWalk::Stop() {
  std::vector<Pupil> stop;
  for (const auto& [pupil, due] : waiting_) stop.push_back(pupil);
  waiting_.clear();
  asked_.clear();
  inRound_ = false;
  return stop;
}
