#include "scanner/platform/HelperSide.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>

int takeRequestAndReplyStreams() {
  _setmode(0, _O_BINARY);
  const int replies = _dup(1);
  _setmode(replies, _O_BINARY);
  _dup2(2, 1);
  return replies;
}

namespace {

// How often the helper looks at its own memory: a reader that copies a block at a time takes
// little more than a few blocks past the limit in this time.
constexpr DWORD memoryCheck = 10;  // ms
int64_t memoryLimit = 0;

DWORD WINAPI watchOwnMemory(void*) {
  for (;;) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) &&
        static_cast<int64_t>(counters.WorkingSetSize) > memoryLimit)
      TerminateProcess(GetCurrentProcess(), helperOutOfMemory);
    Sleep(memoryCheck);
  }
}

}  // namespace

// The job object that the run put the helper in bounds its memory (Win32HelperProcess.cpp), but
// Wine does not hold a process to its job's limit: the helper also watches the memory it holds,
// and ends itself as one that ran out of memory beyond the limit.
void limitOwnMemory(int64_t bytes) {
  memoryLimit = bytes;
  const HANDLE watcher = CreateThread(nullptr, 64 * 1024, watchOwnMemory, nullptr, 0, nullptr);
  if (watcher != nullptr) CloseHandle(watcher);
}

namespace {

// Room on the overflowed stack for the handler below, which the system keeps beyond the guard page.
constexpr ULONG overflowRoom = 64 * 1024;

LONG CALLBACK endOnStackOverflow(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The process ends with STATUS_STACK_OVERFLOW, which the run reads as such, at once: no debugger
// started, no dialog shown, nothing else run on a stack that has no room left.
void sayStackOverflows() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ULONG room = overflowRoom;
  SetThreadStackGuarantee(&room);
  AddVectoredExceptionHandler(1, endOnStackOverflow);
}

// Its group of its own gets no Ctrl+C (CREATE_NEW_PROCESS_GROUP); were it given one, it is ignored.
void ignoreStopSignals() { SetConsoleCtrlHandler(nullptr, TRUE); }

bool moreWaiting(int descriptor) {
  DWORD waiting = 0;
  const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0;
}

size_t readSome(int descriptor, char* into, size_t capacity) {
  const int got = _read(descriptor, into, static_cast<unsigned>(capacity > 1u << 30 ? 1u << 30 : capacity));
  return got < 0 ? 0 : static_cast<size_t>(got);
}

bool writeWhole(int descriptor, const char* from, size_t length) {
  for (size_t sent = 0; sent < length;) {
    const int wrote = _write(descriptor, from + sent, static_cast<unsigned>(length - sent));
    if (wrote <= 0) return false;
    sent += static_cast<size_t>(wrote);
  }
  return true;
}
