#include "scanner/scan/MetadataHelpers.h"

#include <algorithm>

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/metadata/HistoryBytes.h"
#include "scanner/platform/HelperSide.h"

namespace {

// How often the watchdog looks whether the run is to stop: a signal cannot wake it.
constexpr std::chrono::milliseconds stopCheck{50};
// Far longer than a helper takes to start anywhere, Wine's first process included.
constexpr std::chrono::seconds helperStart{60};

// The helper of the larger files takes any that the window reads: beyond Limits::metadataReadWholeBytes only a file's
// XMP packet is held.
std::string heldAtMost(bool large) { return std::to_string(large ? largestWholeRead : Limits::workerShareBytes); }

std::string mebibytes(int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

MetadataHelpers::MetadataHelpers(std::vector<std::string> arguments, HelperLimits limits, StopRequested stopRequested)
    : arguments_(std::move(arguments)), limits_(limits), stopRequested_(std::move(stopRequested)) {
  watchdog_ = std::thread([this] { watch(); });
}

MetadataHelpers::~MetadataHelpers() {
  {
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
    for (const Busy& busy : busy_)
      if (!busy.timedOut && busy.deadline < next) next = busy.deadline;
    busyChanged_.wait_until(lock, next);
    const bool stopping = stopRequested_();
    const Clock::time_point now = Clock::now();
    for (Busy& busy : busy_) {
      if (busy.timedOut || (now < busy.deadline && !stopping)) continue;
      busy.timedOut = true;
      busy.process->end();
    }
  }
}

bool MetadataHelpers::take(bool large, std::optional<uint64_t> index, Helper& helper, std::string& stopped) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto primed = index ? primed_.find(*index) : primed_.end();
    if (large) {
      largeFree_.wait(lock, [this] { return !largeTaken_; });
      largeTaken_ = true;
      helper = std::move(idleLarge_);
    } else if (primed != primed_.end()) {
      helper = std::move(primed->second);
      primed_.erase(primed);
    } else if (!idle_.empty()) {
      helper = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (helper.process) return true;
  std::vector<std::string> arguments = arguments_;
  const int64_t memory = large ? limits_.largeMemory : limits_.memory;
  arguments.insert(arguments.end(), {"--metadata-helper", heldAtMost(large), "--helper-memory", std::to_string(memory)});
  std::string reason;
  helper = Helper{startHelper(arguments, memory, reason), nullptr, false, {}};
  if (helper.process) {
    HelperProcess* process = helper.process.get();
    helper.replies = std::make_unique<MessageReader>([process](char* into, size_t capacity) { return process->receive(into, capacity); });
    return true;
  }
  stopped = problemText(Problem::readerDidNotStart, reason);
  giveBack(large, Helper{});
  return false;
}

void MetadataHelpers::giveBack(bool large, Helper&& helper) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!large) {
      if (!helper.process) return;
      if (!helper.unanswered.empty())
        primed_[helper.unanswered.front()] = std::move(helper);
      else
        idle_.push_back(std::move(helper));
      return;
    }
    idleLarge_ = std::move(helper);
    largeTaken_ = false;
  }
  largeFree_.notify_one();
}

std::string MetadataHelpers::whyStopped(HelperProcess& process, bool large, bool timedOut) const {
  if (timedOut) return problemText(Problem::readerStopped, problemText(Problem::readerTookTooLong, limits_.seconds));
  const std::string how = process.howItEnded();
  if (process.exitStatus() == helperOutOfMemory)
    return problemText(Problem::readerStopped, problemText(Problem::readerNeededTooMuchMemory,
                                                           mebibytes(large ? limits_.largeMemory : limits_.memory)));
  return problemText(Problem::readerStopped, how);
}

bool MetadataHelpers::within(HelperProcess& process, std::chrono::seconds limit, const std::function<bool()>& step,
                             bool& timedOut) {
  std::list<Busy>::iterator busy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    busy = busy_.insert(busy_.end(), Busy{&process, Clock::now() + limit});
  }
  const bool done = step();
  std::lock_guard<std::mutex> lock(mutex_);
  timedOut = busy->timedOut;
  busy_.erase(busy);
  return done;
}

bool MetadataHelpers::ask(bool large, const HelperRequest& request, const std::vector<HelperRequest>& then,
                          HelperReply& reply, Failure& failure) {
  Helper helper;
  if (!take(large, request.atOnce ? std::nullopt : std::optional<uint64_t>(request.index), helper, failure.stopped))
    return false;
  HelperProcess& process = *helper.process;
  std::string requests;
  const auto has = [&helper](uint64_t index) {
    return std::find(helper.unanswered.begin(), helper.unanswered.end(), index) != helper.unanswered.end();
  };
  // One send for several requests: while the helper has half a batch still to read, the next wait.
  if (!has(request.index) || helper.unanswered.size() <= (requestsAhead + 1) / 2) {
    std::vector<const HelperRequest*> wanted{&request};
    for (const HelperRequest& next : then) wanted.push_back(&next);
    for (const HelperRequest* next : wanted) {
      if (has(next->index)) continue;
      requests += requestBytes(*next);
      helper.unanswered.push_back(next->index);
    }
  }
  bool timedOut = false;
  bool answered = requests.empty() || process.send(requests);
  // A helper's start (a new process, the toolkit set up) is not counted in a file's time.
  if (answered && !helper.started) {
    char ready = 0;
    answered = within(process, helperStart, [&] { return helper.replies->read(&ready, 1) && ready == helperReady; }, timedOut);
    if (!answered) {
      process.end();
      failure.stopped = timedOut ? problemText(Problem::readerDidNotStartInTime, helperStart.count()) : whyStopped(process, large, false);
      giveBack(large, Helper{});
      return false;
    }
    helper.started = true;
  }
  // The time runs from here: the helper has begun this file, or has only this one before it.
  answered = answered && within(process, std::chrono::seconds(limits_.seconds), [&] { return readReply(*helper.replies, reply); }, timedOut);
  if (answered) {
    helper.unanswered.pop_front();
    // A reply that came whole counts, even where the time ran out as it came: only the helper,
    // which the watchdog may have ended meanwhile, is not kept; the requests it had go elsewhere.
    if (timedOut) helper = Helper{};
    giveBack(large, std::move(helper));
    return true;
  }
  process.end();
  failure.stopped = whyStopped(process, large, timedOut);
  failure.held = helper.unanswered.size() > 1;
  failure.others.assign(helper.unanswered.begin() + 1, helper.unanswered.end());
  giveBack(large, Helper{});
  return false;
}

bool MetadataHelpers::askAlone(bool large, HelperRequest request, HelperReply& reply, std::string& stopped) {
  request.atOnce = true;
  Failure failure;
  const bool answered = ask(large, request, {}, reply, failure);
  stopped = failure.stopped;
  return answered;
}

bool MetadataHelpers::scan(const ScanRow& item, const std::vector<ScanRow*>& ahead, HelperReply& reply,
                           std::string& stopped) {
  const HelperRequest request{item.index, pathBytes(item.path)};
  bool suspect;
  std::vector<HelperRequest> then;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    suspect = suspects_.erase(item.index) > 0;
    for (const ScanRow* next : ahead)
      if (suspects_.count(next->index) == 0) then.push_back(HelperRequest{next->index, pathBytes(next->path)});
  }
  bool answered;
  if (suspect) {
    answered = askAlone(false, request, reply, stopped);
  } else {
    Failure failure;
    answered = ask(false, request, then, reply, failure);
    if (!answered && failure.held && !stopRequested_()) {
      // Any of the files it had may have ended it: this one is asked for again alone, the others
      // will be when their turn comes.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        suspects_.insert(failure.others.begin(), failure.others.end());
      }
      answered = askAlone(false, request, reply, stopped);
    } else if (!answered) {
      stopped = failure.stopped;
    }
  }
  if (!answered) return false;
  if (reply.kind == HelperReply::Kind::row) return true;
  return askAlone(true, request, reply, stopped) && reply.kind == HelperReply::Kind::row;
}
