#include "scanner/platform/HelperSide.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace {

uintptr_t stackLowest = 0;
// A function that overflows the stack faults this far below it at most: the kernel's guard gap.
constexpr uintptr_t guardGap = uintptr_t{1} << 20;
alignas(16) char faultStack[1 << 16];

void onFault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (stackLowest != 0 && address + guardGap >= stackLowest && address < stackLowest + guardGap) _exit(helperStackOverflow);
  // Any other fault: the default action, once the faulting instruction runs again.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
}

}  // namespace

int takeRequestAndReplyStreams() {
  const int replies = fcntl(1, F_DUPFD_CLOEXEC, 3);
  dup2(2, 1);
  return replies;
}

void limitOwnMemory(int64_t bytes) {
  // Address space rather than resident memory, the only bound that the kernel enforces: it is the
  // larger of the two, so the limit holds for the memory too.
  if (addressSanitized) return;  // bounded by its allocator (PosixHelperProcess.cpp)
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_AS, &limit);
}

void sayStackOverflows() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0) stackLowest = reinterpret_cast<uintptr_t>(lowest);
    pthread_attr_destroy(&attributes);
  }
  // The handler runs on a stack of its own: the overflowed one has no room left.
  stack_t own{};
  own.ss_sp = faultStack;
  own.ss_size = sizeof faultStack;
  sigaltstack(&own, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS}) sigaction(signal, &action, nullptr);
}

void ignoreStopSignals() {
  for (const int signal : {SIGINT, SIGTERM}) ::signal(signal, SIG_IGN);
}

bool moreWaiting(int descriptor) {
  pollfd waiting{descriptor, POLLIN, 0};
  return poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

size_t readSome(int descriptor, char* into, size_t capacity) {
  for (;;) {
    const ssize_t n = read(descriptor, into, capacity);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : static_cast<size_t>(n);
  }
}

bool writeWhole(int descriptor, const char* from, size_t length) {
  for (size_t sent = 0; sent < length;) {
    const ssize_t n = write(descriptor, from + sent, length - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}
