// Walks arbitrary bytes as a JPEG's head and matches their tables with IJG's. Whatever the bytes,
// what is kept stays within its bounds, so that a head of millions of tiny segments or of huge
// comments costs a bounded amount, and every segment listed lies where the bytes are. The segment
// stepper under every walk of a head is held to the same: each step forward, each body within the
// bytes and its length, and the walk over at the scan, the end of image or a cut length.
#include <cstdint>
#include <cstdlib>

#include "scanner/Limits.h"
#include "scanner/container/JpegSegments.h"
#include "scanner/evidence/IjgQuality.h"
#include "scanner/evidence/JpegStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  const JpegStructure structure = readJpegStructure(BytesRef(data, static_cast<int32_t>(size)));
  size_t previous = 0;
  for (const JpegSegment& segment : structure.segments) {
    if (segment.offset >= size || segment.offset < previous) std::abort();
    previous = segment.offset + 1;
  }
  if (structure.comments.size() > Limits::jpegCommentsListed || structure.problems.size() > Limits::jpegProblemsListed) std::abort();
  for (const std::string& comment : structure.comments)
    if (comment.size() > Limits::jpegCommentBytes) std::abort();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  JpegSegments segments(bytes);
  size_t from = 2;
  bool over = false;
  for (JpegSegmentStep step; segments.next(step);) {
    if (over || step.offset < from || step.offset >= size || step.afterMarker > size) std::abort();
    if (step.strayBytes != 0 && (step.strayAt != from || step.strayAt + step.strayBytes != step.offset)) std::abort();
    if (step.body.size() > (step.length >= 2 ? step.length - 2u : 0u)) std::abort();
    if (!step.body.empty() && (step.body.data() < bytes.data() || step.bodyOffset + step.body.size() > size)) std::abort();
    if (step.bodyCut != (step.lengthFound && step.bodyOffset + (step.length >= 2 ? step.length - 2u : 0u) > size))
      std::abort();
    over = !step.complete() || step.endsHead();
    from = step.lengthFound ? step.afterMarker + step.length : step.afterMarker;
  }
  const IjgMatch match = matchIjgQuality(structure.tablesInUse());
  if (match.quality && (*match.quality < 1 || *match.quality > 100)) std::abort();
  return 0;
}
