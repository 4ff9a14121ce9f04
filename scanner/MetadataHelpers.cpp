/*
 * Lends helper processes to the scanning threads, one file a loan, and ends those that overrun.
 * scan asks an ordinary helper first, then the large one if the reply is no row. ask borrows
 * through take, enters the process in busy_, exchanges the messages and hands it back through
 * giveBack, or an empty Helper after a failure. A watchdog thread goes over busy_ meanwhile.
 * mutex_ guards the idle helpers, busy_ and the flags, and is not held while a helper starts or
 * messages pass.
 */
#include "scanner/MetadataHelpers.h"

#include <limits>

#include "scanner/HistoryBytes.h"
#include "scanner/platform/HelperSide.h"

namespace {

// How often the watchdog looks whether the run is to stop: a signal cannot wake it.
constexpr std::chrono::milliseconds stopCheck{50};

// The helper of the larger files takes any: beyond largestRead only a file's XMP packet is held.
std::string heldAtMost(bool large) {
  return std::to_string(large ? std::numeric_limits<int64_t>::max() : workerShare);
}

std::string mebibytes(int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

MetadataHelpers::MetadataHelpers(std::vector<std::string> arguments, HelperLimits limits, StopRequested stopRequested)
    : arguments_(std::move(arguments)), limits_(limits), stopRequested_(std::move(stopRequested)) {
  watchdog_ = std::thread([this] { watch(); });
}

MetadataHelpers::~MetadataHelpers() {
  {
    // Set under the lock, so that watch cannot miss it between testing closing_ and starting to
    // wait.
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  busyChanged_.notify_all();
  watchdog_.join();
}

void MetadataHelpers::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    Clock::time_point next = Clock::now() + stopCheck;
    // Sleeps to the nearest deadline, or 50 ms at most. Entries already ended are passed over:
    // their past deadlines would make every wait return at once.
    for (const Busy& busy : busy_)
      if (!busy.timedOut && busy.deadline < next) next = busy.deadline;
    busyChanged_.wait_until(lock, next);
    // Called with mutex_ held, so stopRequested_ must not call back into this object.
    const bool stopping = stopRequested_();
    const Clock::time_point now = Clock::now();
    for (Busy& busy : busy_) {
      if (busy.timedOut || (now < busy.deadline && !stopping)) continue;
      busy.timedOut = true;
      busy.process->end();
    }
  }
}

bool MetadataHelpers::take(bool large, Helper& helper, std::string& stopped) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (large) {
      largeFree_.wait(lock, [this] { return !largeTaken_; });
      largeTaken_ = true;
      helper = std::move(idleLarge_);
    } else if (!idle_.empty()) {
      helper = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // A new helper is started outside the lock, so that a slow start holds up neither other workers
  // nor the watchdog.
  if (helper.process) return true;
  std::vector<std::string> arguments = arguments_;
  const int64_t memory = large ? limits_.largeMemory : limits_.memory;
  arguments.insert(arguments.end(), {"--metadata-helper", heldAtMost(large),
                                     "--helper-memory", std::to_string(memory)});
  std::string reason;
  helper.process = startHelper(arguments, memory, reason);
  helper.started = false;
  if (helper.process) return true;
  stopped = "the metadata reader did not start: " + reason;
  // Hands back an empty Helper to clear largeTaken_; otherwise the next thread wanting the large
  // helper would wait forever.
  giveBack(large, Helper{});
  return false;
}

void MetadataHelpers::giveBack(bool large, Helper&& helper) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!large) {
      if (helper.process) idle_.push_back(std::move(helper));
      return;
    }
    idleLarge_ = std::move(helper);
    largeTaken_ = false;
  }
  largeFree_.notify_one();
}

std::string MetadataHelpers::whyStopped(HelperProcess& process, bool large, bool timedOut) const {
  std::string why = "the metadata reader stopped: ";
  if (timedOut) return why + "it took longer than " + std::to_string(limits_.seconds) + " s";
  const std::string how = process.howItEnded();
  if (process.exitStatus() == helperOutOfMemory)
    return why + "it needed more than " + mebibytes(large ? limits_.largeMemory : limits_.memory) + " of memory";
  return why + how;
}

bool MetadataHelpers::ask(bool large, const HelperRequest& request, HelperReply& reply, std::string& stopped) {
  Helper helper;
  if (!take(large, helper, stopped)) return false;
  HelperProcess& process = *helper.process;
  std::list<Busy>::iterator busy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Entered before the ready byte is awaited, so a new helper's wait for it counts against the
    // file's time too.
    busy = busy_.insert(busy_.end(), Busy{&process, Clock::now() + std::chrono::seconds(limits_.seconds)});
  }
  busyChanged_.notify_all();
  const ReadExactly fromHelper = [&process](char* into, size_t length) { return process.receive(into, length); };
  char ready = 0;
  // Only a new helper is asked for its ready byte; a reused one sent it before an earlier file.
  // The first step to fail skips the rest.
  const bool answered = (helper.started || (process.receive(&ready, 1) && ready == helperReady)) &&
                        process.send(requestBytes(request)) && readReply(fromHelper, reply);
  bool timedOut;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timedOut = busy->timedOut;
    // The entry goes before helper can be destroyed or lent again, as busy_ holds a bare pointer
    // to its process.
    busy_.erase(busy);
  }
  if (answered) {
    // A reply that came whole counts, even where the time ran out as it came: only the helper,
    // which the watchdog may have ended meanwhile, is not kept.
    helper.started = true;
    if (timedOut) helper = Helper{};
    giveBack(large, std::move(helper));
    return true;
  }
  process.end();
  stopped = whyStopped(process, large, timedOut);
  giveBack(large, Helper{});
  return false;
}

// The second request is the same as the first; a reply from the large helper that is still no row
// counts as failure.
bool MetadataHelpers::scan(const WalkItem& item, HelperReply& reply, std::string& stopped) {
  const HelperRequest request{item.index, pathBytes(item.path)};
  if (!ask(false, request, reply, stopped)) return false;
  if (reply.kind == HelperReply::Kind::row) return true;
  return ask(true, request, reply, stopped) && reply.kind == HelperReply::Kind::row;
}
