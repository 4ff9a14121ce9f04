/*
 * Keeps running totals and redraws them on one stderr line until finish() wipes it.
 */
#include "scanner/output/Progress.h"

#include <cstdio>

void Progress::count(int64_t bytes) {
  ++files_;
  if (bytes > 0) bytes_ += bytes;
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // Nothing for the first second, then at most five redraws a second.
  if (now - started_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(200)) return;
  lastShown_ = now;
  shown_ = true;
  std::fprintf(stderr, "\r\033[Kretuscan-scan: %lld files, %.1f MB", static_cast<long long>(files_), bytes_ / 1e6);
  std::fflush(stderr);
}

void Progress::finish() {
  if (shown_) std::fputs("\r\033[K", stderr);
  // A repeated call then writes nothing.
  shown_ = false;
}
