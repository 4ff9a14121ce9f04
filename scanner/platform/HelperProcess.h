#pragma once
// A helper process: this same program started again with other arguments, its standard input and
// output joined to this process, so that a fault in what it runs ends it and not the run. One
// implementation per platform.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HelperProcess {
public:
  virtual ~HelperProcess() = default;  // ends the helper if it still runs

  // Both block; false (0 bytes) where the helper has ended or the pipe broke. A receive gives what
  // has come, at most `capacity` bytes, so that one call takes several replies where they wait.
  virtual bool send(std::string_view bytes) = 0;
  virtual size_t receive(char* into, size_t capacity) = 0;
  // Ends it at once; safe from another thread while send or receive blocks, which then fail.
  virtual void end() = 0;
  // Waits for it to have ended (end() it first unless it is known to be ending) and says how:
  // "stack overflow", "signal 11 (Segmentation fault)", "exit status 3".
  virtual std::string howItEnded() = 0;
  // The exit status it ended with of its own accord, or -1 where a signal or an exception ended it.
  virtual int exitStatus() const = 0;
};

// Starts this program with `arguments` (its name not among them). At most `memoryLimit` bytes of
// memory are allowed it, where the system can bound a process from outside (Windows' job objects);
// elsewhere the helper bounds itself (limitOwnMemory). Null, with the reason, where it cannot start.
std::unique_ptr<HelperProcess> startHelper(const std::vector<std::string>& arguments, int64_t memoryLimit,
                                           std::string& reason);
