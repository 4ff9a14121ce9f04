#include "scanner/platform/HelperSide.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

int takeRequestAndReplyStreams() {
  _setmode(0, _O_BINARY);
  const int replies = _dup(1);
  _setmode(replies, _O_BINARY);
  _dup2(2, 1);
  return replies;
}

// The job object that the run put the helper in bounds its memory (Win32HelperProcess.cpp).
void limitOwnMemory(int64_t) {}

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
