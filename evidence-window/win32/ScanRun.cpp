#include "evidence-window/win32/ScanRun.h"

#include <cstdlib>

#include "scanner/Problems.h"
#include "scanner/output/Output.h"
#include "scanner/platform/Console.h"
#include "scanner/scan/DeepScan.h"
#include "scanner/scan/MetadataHelperLoop.h"
#include "scanner/scan/MetadataHelpers.h"
#include "scanner/scan/OrderedScan.h"

namespace {

const wchar_t helperFlag[] = L"--metadata-helper";
// The window shows the history's events beside the evidence; the export leaves them out again.
const Columns shownColumns{true, true, false};

}  // namespace

ScanRun::ScanRun(HWND window, UINT message, std::vector<std::wstring> paths, unsigned workers)
    : window_(window), message_(message), thread_(&ScanRun::run, this, std::move(paths), workers) {}

ScanRun::~ScanRun() {
  stop();
  thread_.join();
}

ScanRun::Counts ScanRun::counts() const {
  Counts counts;
  counts.found = found_;
  counts.read = read_;
  counts.walking = walking_;
  counts.finished = finished_;
  counts.stopped = stopping_;
  return counts;
}

std::vector<ScanRun::Row> ScanRun::takeRows() {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_ = false;
  return std::move(rows_);
}

void ScanRun::notify() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (posted_) return;
  posted_ = PostMessageW(window_, message_, 0, 0) != 0;
}

void ScanRun::run(std::vector<std::wstring> paths, unsigned workers) {
  const auto stopRequested = [this] { return stopping_.load(); };
  // The whole walk first, paths only: the count of files it gives is the progress bar's end.
  std::vector<ScanRow> items;
  uint64_t walked = 0;
  for (const std::wstring& path : paths) {
    walkPaths({path}, [&](WalkEntry&& entry) {
      if (stopRequested()) return false;
      ScanRow item(std::move(entry));
      item.index = walked++;
      if (!item.needsScan) item.metadata.error = problemText(Problem::notRead);
      items.push_back(std::move(item));
      if (walked % 256 == 0) {
        found_ = walked;
        notify();
      }
      return true;
    });
    if (stopRequested()) break;
  }
  found_ = items.size();
  walking_ = false;
  notify();

  const std::unique_ptr<RowWriter> writer = makeRowWriter(Format::jsonl, stdout, shownColumns);
  {
    // The helpers make their rows in the window's own columns (serveAsMetadataHelper), whatever
    // arguments come before their share.
    MetadataHelpers helpers({}, HelperLimits{}, stopRequested);
    const auto emit = [&](const ScanRow& item) {
      std::string row = item.needsScan ? item.row : writer->rowText(item);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_.push_back({item.path, std::move(row)});
      }
      ++read_;
      notify();
    };
    OrderedScan::Scan scanning = [&](ScanRow& item, const std::vector<ScanRow*>& ahead) {
      if (!scanThroughHelpers(helpers, item, ahead, shownColumns)) item.row = writer->rowText(item);
    };
    OrderedScan scan(workers, 64 * static_cast<size_t>(workers), emit, stopRequested, scanning,
                     MetadataHelpers::requestsAhead);
    for (ScanRow& item : items) {
      if (stopRequested()) break;
      scan.submit(std::move(item));
    }
    scan.finish();
  }
  finished_ = true;
  notify();
}

bool isHelperCommandLine(const std::vector<std::wstring>& arguments) {
  for (const std::wstring& argument : arguments)
    if (argument == helperFlag) return true;
  return false;
}

// The helper's arguments are the ones that MetadataHelpers gives it: its share and its memory.
// serveMetadataRequests sets up its own ends for a lack of memory.
int serveAsMetadataHelper(const std::vector<std::wstring>& arguments) {
  prepareStandardStreams();
  int64_t share = 0, memory = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const bool hasValue = i + 1 < arguments.size();
    if (arguments[i] == helperFlag && hasValue) share = std::wcstoll(arguments[++i].c_str(), nullptr, 10);
    else if (arguments[i] == L"--helper-memory" && hasValue) memory = std::wcstoll(arguments[++i].c_str(), nullptr, 10);
  }
  if (share <= 0 || memory <= 0) return 2;
  return serveMetadataRequests(Format::jsonl, shownColumns, share, memory);
}
