#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "scanner/platform/StopSignals.h"

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void noteStop(int signal) { requested.store(128 + signal); }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  // Restarted, a write to a pipe that the signal interrupts goes on, and the row being written is
  // written whole.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM}) {
    // A signal that the run was started ignoring (a shell's background job ignores SIGINT) stays ignored.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int stopStatus() { return requested.load(); }
