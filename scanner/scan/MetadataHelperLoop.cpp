#include "scanner/scan/MetadataHelperLoop.h"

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

}  // namespace

int serveMetadataRequests(Format format, Columns columns, int64_t heldAtMost, int64_t memoryLimit, bool holdReplies) {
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
  const int mostHeld = holdReplies ? 8 : 1;
  std::string held;
  int heldCount = 0;
  HelperRequest request;
  while (readRequest(fromRun, request)) {
    WalkItem item;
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
    if (!request.atOnce && ++heldCount < mostHeld && (fromRun.holdsMore() || moreWaiting(0))) continue;
    if (!writeWhole(replies, held.data(), held.size())) return 0;
    held.clear();
    heldCount = 0;
  }
  return 0;
}
