#pragma once
// What a helper process (HelperProcess.h) sets up for itself before it takes its first request.
#include <cstddef>
#include <cstdint>

// A build under AddressSanitizer reserves terabytes of address space, which no bound on a process's
// address space admits: its allocator keeps to the limit instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitized = true;
#else
constexpr bool addressSanitized = false;
#endif
#else
constexpr bool addressSanitized = false;
#endif

// The exit statuses by which a helper says what ended it, where it could still say it.
constexpr int helperOutOfMemory = 3, helperStackOverflow = 4;

// Its requests come on standard input and its replies leave on the descriptor returned, which was
// standard output; standard output itself then writes to standard error, so that nothing a
// library prints can be taken for a reply. Both are binary.
int takeRequestAndReplyStreams();
// Ends the process with helperOutOfMemory beyond `bytes`: POSIX bounds its address space; on
// Windows the one that started it has bounded it, and the helper watches its own memory as well.
void limitOwnMemory(int64_t bytes);
// A stack overflow ends the process with helperStackOverflow rather than a plain fault, where
// the system tells the two apart.
void sayStackOverflows();
// The run's stop signals (Ctrl+C, a scheduler's SIGTERM) reach the whole process group: the helper
// leaves them to the run, which ends it.
void ignoreStopSignals();
// Whether bytes wait to be read on the stream, without waiting for any.
bool moreWaiting(int descriptor);
// What has come on the stream, at most `capacity` bytes; 0 at its end or on an error.
size_t readSome(int descriptor, char* into, size_t capacity);
// The whole of it; false at the stream's end or on an error.
bool writeWhole(int descriptor, const char* from, size_t length);
