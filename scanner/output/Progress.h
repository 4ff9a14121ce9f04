#pragma once
// A one-line count on a terminal's standard error, for runs long enough to leave the user waiting.
#include <chrono>
#include <cstdint>

class Progress {
public:
  explicit Progress(bool enabled) : enabled_(enabled), started_(Clock::now()), lastShown_(started_) {}
  void count(int64_t bytes);
  // Clears the line, if one was shown.
  void finish();

private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point started_, lastShown_;
  int64_t files_ = 0, bytes_ = 0;
};
