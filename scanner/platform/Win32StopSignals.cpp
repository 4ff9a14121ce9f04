#include <windows.h>

#include <atomic>

#include "scanner/platform/StopSignals.h"

namespace {

constexpr int interrupted = 130;  // as for SIGINT
std::atomic<int> requested{0};

// The console calls this on a thread of its own. Answered FALSE, the next handler, the system's,
// ends the process: so it is for a second Ctrl+C, and for the console's closing or the session's end.
BOOL WINAPI noteStop(DWORD event) {
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || requested.load() != 0) return FALSE;
  requested.store(interrupted);
  return TRUE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(noteStop, TRUE); }

int stopStatus() { return requested.load(); }
