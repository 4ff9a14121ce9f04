// One reading of the dropped paths on worker threads, as `retuscan-scan --evidence` reads them: the
// walk, then each file's metadata in a helper process (this program again, started with the
// helper's flag), so that a file that stops its reader costs only its own row.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScanRun {
 public:
  // Starts at once; `message` is posted to `window` whenever rows or counts have changed and the
  // last one posted has been answered (takeRows), so that the window's queue never fills up.
  ScanRun(HWND window, UINT message, std::vector<std::wstring> paths, unsigned workers);
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;
  // Stops it, and waits for its workers and helpers to end.
  ~ScanRun();

  // The files not yet begun are dropped; those being read give up their rows.
  void stop() { stopping_ = true; }

  struct Counts {
    size_t found = 0, read = 0;
    bool walking = true, finished = false, stopped = false;
  };
  Counts counts() const;
  // A file as the walk named it, and its row: the helper's JSONL row, with the history and the
  // evidence, whose path may be an escaped form that names no file.
  struct Row {
    std::wstring file;
    std::string line;
  };
  // The rows made since the last call, in the walk's order.
  std::vector<Row> takeRows();

 private:
  void run(std::vector<std::wstring> paths, unsigned workers);
  void notify();

  HWND window_;
  UINT message_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> found_{0}, read_{0};
  std::atomic<bool> walking_{true}, finished_{false};
  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  bool posted_ = false;
  std::thread thread_;
};

// The whole life of a helper, where the program was started as one; its exit status.
int serveAsMetadataHelper(const std::vector<std::wstring>& arguments);
// Whether the command line starts a helper rather than the window.
bool isHelperCommandLine(const std::vector<std::wstring>& arguments);
