#pragma once
// The metadata of each file read in a helper process (this program again, MetadataHelperLoop.h), one
// file at a time each, so that a reader that faults, recurses past the stack, takes all the memory
// it finds or never ends stops its helper and not the run. A helper that stops is replaced; the
// file it held gets its row all the same, which says what stopped it.
//
// Each worker has its helper for the files up to a worker's share (Limits::workerShareBytes); the larger ones,
// up to Limits::metadataReadWholeBytes held whole, go to one more helper, one file at a time, so that the memory of
// all of them together stays bounded whatever the files' sizes.
//
// A helper has the next files' requests to hand, sent a batch at a time while it still has others
// to read, so that it never waits for the run; it sends several replies at once. Where it ends
// while it held replies back, any of its files may have ended it: each is then read again by a
// helper that has no other and replies at once, so that only the file that ends a helper of its
// own gets a row that says so.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scanner/Limits.h"
#include "scanner/scan/HelperMessages.h"
#include "scanner/scan/Row.h"
#include "scanner/platform/HelperProcess.h"

// The defaults are far above what real files take: the slowest of the bench corpus and the real
// pictures 0.05 s, the largest 23 MiB.
struct HelperLimits {
  int seconds = 10;                          // a file's time, from its request to its reply
  int64_t memory = int64_t{128} << 20;       // each worker's helper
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

  // How many items a caller may give as `ahead`: enough that a helper has more to read while the
  // replies it held back are taken, twice the most it holds.
  static constexpr size_t requestsAhead = 15;

  // The row of the item's file as a helper made it; false, with what stopped the helper
  // ("the metadata reader stopped: stack overflow"), where none gave it. Safe from any thread.
  // `ahead` are the items that the same caller asks for next: their requests go to the same helper
  // at once, which then has them to hand as it replies, and may send several replies together.
  bool scan(const ScanRow& item, const std::vector<ScanRow*>& ahead, HelperReply& reply, std::string& stopped);

private:
  using Clock = std::chrono::steady_clock;
  struct Busy {
    HelperProcess* process;
    Clock::time_point deadline;
    bool timedOut = false;
  };
  struct Helper {
    std::unique_ptr<HelperProcess> process;
    std::unique_ptr<MessageReader> replies;  // what it sent, as it is read
    bool started = false;                    // it has said that it is ready
    std::deque<uint64_t> unanswered;         // the indices of the requests that it has, in order
  };
  // Why an ask failed: `held`, where the helper had other requests than the one asked about, so
  // that it may have held back that one's reply and ended on another file.
  struct Failure {
    std::string stopped;
    bool held = false;
    std::vector<uint64_t> others;  // those other requests
  };

  // Runs `step`, the helper ended where it takes longer than `limit`; whether the step succeeded.
  bool within(HelperProcess& process, std::chrono::seconds limit, const std::function<bool()>& step, bool& timedOut);
  // The reply to `request`, sent unless the helper has it already, with `then` sent after it.
  bool ask(bool large, const HelperRequest& request, const std::vector<HelperRequest>& then, HelperReply& reply,
           Failure& failure);
  // The reply to `request` from a helper that has no other, given at once.
  bool askAlone(bool large, HelperRequest request, HelperReply& reply, std::string& stopped);
  // The helper that has the request of `index` first already, or an idle helper of the kind, or a
  // new one; waits while the one for larger files is at work.
  bool take(bool large, std::optional<uint64_t> index, Helper& helper, std::string& stopped);
  void giveBack(bool large, Helper&& helper);
  std::string whyStopped(HelperProcess& process, bool large, bool timedOut) const;
  void watch();

  std::vector<std::string> arguments_;
  HelperLimits limits_;
  StopRequested stopRequested_;
  std::mutex mutex_;
  std::condition_variable busyChanged_, largeFree_;
  std::vector<Helper> idle_;
  std::map<uint64_t, Helper> primed_;  // by the index of the first request each has
  // Files whose helper ended while it held their replies back: each is asked for alone, so that
  // the file that ended it is known.
  std::set<uint64_t> suspects_;
  Helper idleLarge_;
  bool largeTaken_ = false, closing_ = false;
  std::list<Busy> busy_;
  std::thread watchdog_;
};
