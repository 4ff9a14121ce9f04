// Walks arbitrary bytes as a JPEG's head and matches their tables with IJG's. Whatever the bytes,
// what is kept stays within its bounds, so that a head of millions of tiny segments or of huge
// comments costs a bounded amount, and every segment listed lies where the bytes are.
#include <cstdint>
#include <cstdlib>

#include "scanner/evidence/IjgQuality.h"
#include "scanner/Limits.h"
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
  const IjgMatch match = matchIjgQuality(structure.tablesInUse());
  if (match.quality && (*match.quality < 1 || *match.quality > 100)) std::abort();
  return 0;
}
