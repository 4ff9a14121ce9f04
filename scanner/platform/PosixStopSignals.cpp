#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

#include "scanner/platform/StopNotice.h"
#include "scanner/platform/StopSignals.h"

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
// The signal may reach any thread, and the one that waits for input then sleeps on: a byte in this
// pipe wakes its poll, where the flag alone would not.
int noticePipe[2] = {-1, -1};

void noteStop(int signal) {
  requested.store(128 + signal);
  const int saved = errno;
  if (noticePipe[1] >= 0) (void)!write(noticePipe[1], "", 1);
  errno = saved;
}

}  // namespace

void catchStopSignals() {
  if (noticePipe[0] < 0 && pipe2(noticePipe, O_CLOEXEC | O_NONBLOCK) != 0) noticePipe[0] = noticePipe[1] = -1;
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

int stopNoticeDescriptor() { return noticePipe[0]; }
