#include "scanner/scan/OrderedScan.h"

#include <algorithm>
#include <chrono>

namespace {

// How often a wait for a result looks whether the scan is to stop: a signal cannot wake it.
constexpr std::chrono::milliseconds stopCheck{50};

}  // namespace

OrderedScan::OrderedScan(unsigned workers, size_t window, Emit emit, StopRequested stopRequested, Scan scan,
                         size_t lookahead)
    : slots_(window), lookahead_(lookahead), emit_(std::move(emit)), scan_(std::move(scan)), stopRequested_(std::move(stopRequested)) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

OrderedScan::~OrderedScan() { finish(); }

void OrderedScan::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<Slot*> mine;  // taken from the queue already: this worker's alone
  std::vector<ScanRow*> ahead;
  for (;;) {
    ++waiting_;
    workReady_.wait(lock, [&] { return closing_ || !mine.empty() || !toScan_.empty(); });
    --waiting_;
    if (mine.empty() && toScan_.empty()) return;
    const auto takeOne = [&] {
      mine.push_back(&slotOf(toScan_.front()));
      toScan_.pop_front();
    };
    if (mine.empty()) takeOne();
    // Only what no idle worker would begin sooner.
    while (mine.size() <= lookahead_ && toScan_.size() > waiting_) takeOne();
    Slot& slot = *mine.front();
    mine.pop_front();
    ahead.clear();
    for (Slot* next : mine) ahead.push_back(&next->item);
    // The slots are this worker's alone until they are marked done: nothing is emitted or reused before.
    lock.unlock();
    scan_(slot.item, ahead);
    lock.lock();
    slot.done = !abandoned_;
    if (abandoned_) mine.clear();  // never begun as far as the run is concerned: they stay undone
    // Only the slot that the caller waits for wakes it.
    if (&slot == awaited_) slotDone_.notify_all();
  }
}

void OrderedScan::emitDue(std::unique_lock<std::mutex>& lock, size_t atMost) {
  for (;;) {
    if (!abandoned_ && stopRequested_()) {
      abandoned_ = true;
      toScan_.clear();  // never begun: they stay undone, so nothing from them on is emitted
    }
    Slot& head = slotOf(emitted_);
    if (emitted_ == submitted_ || !head.done) {
      if (abandoned_ || submitted_ - emitted_ <= atMost) return;
      // What waits is begun before this thread sleeps.
      if (!toScan_.empty() && waiting_ > 0) workReady_.notify_all();
      // The last of the next few rows that is not done: once it is, most of them can be emitted
      // together. The head is not done, so there is one.
      const size_t last = std::min(submitted_, emitted_ + std::max<size_t>(1, slots_.size() / 8));
      size_t index = last - 1;
      while (slotOf(index).done) --index;
      Slot& awaited = slotOf(index);
      awaited_ = &awaited;
      slotDone_.wait_for(lock, stopCheck, [&] { return awaited.done; });
      awaited_ = nullptr;
      continue;
    }
    // Emitted without the lock, so that the workers go on meanwhile; the slot is not reused
    // until emitted_ has moved past it.
    lock.unlock();
    emit_(head.item);
    lock.lock();
    head = Slot{};
    ++emitted_;
  }
}

void OrderedScan::submit(ScanRow&& item) {
  std::unique_lock<std::mutex> lock(mutex_);
  emitDue(lock, slots_.size() - 1);
  if (abandoned_) return;
  Slot& slot = slotOf(submitted_);
  slot.done = !item.needsScan;
  slot.item = std::move(item);
  if (!slot.done) {
    toScan_.push_back(submitted_);
    // A worker woken for each item would take them one at a time; one woken for a batch takes it
    // whole, leaving only what the other idle workers could begin to them.
    if (waiting_ > 0 && toScan_.size() >= handOff) workReady_.notify_one();
  }
  ++submitted_;
}

void OrderedScan::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  emitDue(lock, 0);
  if (closing_) return;
  closing_ = true;
  lock.unlock();
  workReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}
