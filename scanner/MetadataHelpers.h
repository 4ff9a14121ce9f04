#pragma once
// The metadata of each file read in a helper process (this program again, MetadataHelperLoop.h), one
// file at a time each, so that a reader that faults, recurses past the stack, takes all the memory
// it finds or never ends stops its helper and not the run. A helper that stops is replaced; the
// file it held gets its row all the same, which says what stopped it.
//
// Each worker has its helper for the files up to a worker's share (workerShare); the larger ones,
// up to largestRead held whole, go to one more helper, one file at a time, so that the memory of
// all of them together stays bounded whatever the files' sizes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/HelperMessages.h"
#include "scanner/Walk.h"
#include "scanner/platform/HelperProcess.h"

struct HelperLimits {
  int seconds = 10;                   // a file's time, from its request to its reply
  int64_t memory = int64_t{128} << 20;  // each worker's helper
  int64_t largeMemory = int64_t{384} << 20;  // the helper of the larger files
};

class MetadataHelpers {
public:
  using StopRequested = std::function<bool()>;
  // `arguments` start a helper (its share and memory are added to them); once `stopRequested`
  // answers true, the helpers at work are ended and their files' replies given up.
  MetadataHelpers(std::vector<std::string> arguments, HelperLimits limits, StopRequested stopRequested);
  MetadataHelpers(const MetadataHelpers&) = delete;
  MetadataHelpers& operator=(const MetadataHelpers&) = delete;
  ~MetadataHelpers();

  // The row of the item's file as a helper made it; false, with what stopped the helper
  // ("the metadata reader stopped: stack overflow"), where none gave it. Safe from any thread.
  bool scan(const WalkItem& item, HelperReply& reply, std::string& stopped);

private:
  using Clock = std::chrono::steady_clock;
  struct Busy {
    HelperProcess* process;
    Clock::time_point deadline;
    bool timedOut = false;
  };
  struct Helper {
    std::unique_ptr<HelperProcess> process;
    bool started = false;  // it has said that it is ready
  };

  bool ask(bool large, const HelperRequest& request, HelperReply& reply, std::string& stopped);
  // An idle helper of the kind, or a new one; waits while the one for larger files is at work.
  bool take(bool large, Helper& helper, std::string& stopped);
  void giveBack(bool large, Helper&& helper);
  std::string whyStopped(HelperProcess& process, bool large, bool timedOut) const;
  void watch();

  std::vector<std::string> arguments_;
  HelperLimits limits_;
  StopRequested stopRequested_;
  std::mutex mutex_;
  std::condition_variable busyChanged_, largeFree_;
  std::vector<Helper> idle_;
  Helper idleLarge_;
  bool largeTaken_ = false, closing_ = false;
  std::list<Busy> busy_;
  std::thread watchdog_;
};
