#pragma once
// Scans files on worker threads and hands the results back in the order the items came in. At most
// `window` items are in flight, so memory stays bounded however many files there are.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "scanner/scan/Row.h"

class OrderedScan {
public:
  // The items a worker is handed at a time where more wait than idle workers could begin: one wake
  // and one turn of the lock for several small files.
  static constexpr size_t handOff = 8;

  // `ahead` are the items that the same worker scans next, in order, already its own: a scan may
  // begin them early, so that what the scan waits on has its next work ready.
  using Scan = std::function<void(ScanRow& item, const std::vector<ScanRow*>& ahead)>;
  using Emit = std::function<void(const ScanRow&)>;
  using StopRequested = std::function<bool()>;

  // Once `stopRequested` answers true, the scan is abandoned: items not yet begun are dropped, the
  // results already done are still emitted in order up to the first that is not, and the workers
  // finish the file they are on, whose results are dropped.
  // `scan` fills in, on a worker, what an item that needs scanning is to show; by default its verdict.
  // A worker takes up to `lookahead` items ahead of the one it scans, where no idle worker would
  // begin them sooner. Idle workers are woken once `handOff` items wait, or when the caller itself
  // is about to wait; the caller, once the window is full, sleeps until a file a few rows past the
  // head is done, so that it wakes once for several rows.
  OrderedScan(unsigned workers, size_t window, Emit emit, StopRequested stopRequested = [] { return false; },
              Scan scan = [](ScanRow& item, const std::vector<ScanRow*>&) { item.verdict = scanFile(item.path); },
              size_t lookahead = 0);
  OrderedScan(const OrderedScan&) = delete;
  OrderedScan& operator=(const OrderedScan&) = delete;
  ~OrderedScan();

  // Emits, on the calling thread, every result that is due; waits while the window is full.
  void submit(ScanRow&& item);
  // Emits everything still in flight (or, once abandoned, what is done) and stops the workers.
  void finish();

private:
  struct Slot {
    ScanRow item;
    bool done = false;
  };
  void work();
  // Emits the results at the head that are done; while `atMost` items are still in flight, waits.
  void emitDue(std::unique_lock<std::mutex>& lock, size_t atMost);
  Slot& slotOf(size_t index) { return slots_[index % slots_.size()]; }

  std::vector<Slot> slots_;
  size_t lookahead_;
  Emit emit_;
  Scan scan_;
  StopRequested stopRequested_;
  std::mutex mutex_;
  std::condition_variable workReady_, slotDone_;
  std::deque<size_t> toScan_;  // indices of submitted items that wait for a worker
  size_t submitted_ = 0, emitted_ = 0;
  size_t waiting_ = 0;  // workers that wait for an item
  Slot* awaited_ = nullptr;  // the slot whose result the caller waits for: only its end wakes it
  bool closing_ = false, abandoned_ = false;
  std::vector<std::thread> workers_;
};
