#include "scanner/scan/MetadataHelperLoop.h"

#include <chrono>
#include <cstdlib>
#include <new>

#include "scanner/scan/DeepScan.h"
#include "scanner/scan/HelperMessages.h"
#include "scanner/metadata/History.h"
#include "scanner/platform/Files.h"
#include "scanner/platform/HelperSide.h"
#include "values/Memory.h"

namespace {

// The run tells from this status that the helper ran out of its memory, whoever allocated.
[[noreturn]] void endForMemory() { std::_Exit(helperOutOfMemory); }
void endForMemoryOf(size_t) { endForMemory(); }

// Replies wait for a few more while requests do, so that the run wakes once for several; never
// longer than this, so that a slow file after quick ones does not keep their rows back.
constexpr int mostHeld = 8;
constexpr std::chrono::milliseconds longestHeld{10};

}  // namespace

int serveMetadataRequests(Format format, Columns columns, int64_t heldAtMost, int64_t memoryLimit) {
  const int replies = takeRequestAndReplyStreams();
  ignoreStopSignals();
  sayStackOverflows();
  std::set_new_handler(endForMemory);
  setOutOfMemoryHandler(endForMemoryOf);
  limitOwnMemory(memoryLimit);
  startHistoryReading();
  const std::unique_ptr<RowWriter> writer = makeRowWriter(format, stdout, columns);
  MessageReader fromRun([](char* into, size_t capacity) { return readSome(0, into, capacity); });
  if (!writeWhole(replies, &helperReady, 1)) return 0;
  std::string held;
  int heldCount = 0;
  std::chrono::steady_clock::time_point firstHeld;
  HelperRequest request;
  while (readRequest(fromRun, request)) {
    ScanRow item;
    item.path = nativePath(request.path);
    item.index = request.index;
    item.needsScan = true;
    HelperReply reply;
    if (scanDeeply(item, columns, heldAtMost)) {
      reply.status = item.verdict.status;
      reply.size = item.verdict.size;
      reply.row = writer->rowText(item);
    } else {
      reply.kind = HelperReply::Kind::passedOn;
    }
    held += replyBytes(reply);
    const auto now = std::chrono::steady_clock::now();
    if (heldCount++ == 0) firstHeld = now;
    if (!request.atOnce && heldCount < mostHeld && now - firstHeld < longestHeld && (fromRun.holdsMore() || moreWaiting(0)))
      continue;
    if (!writeWhole(replies, held.data(), held.size())) return 0;
    held.clear();
    heldCount = 0;
  }
  return 0;
}
