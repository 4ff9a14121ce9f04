#include "scanner/DeepScan.h"

#include "scanner/FileEvidence.h"
#include "scanner/FileKinds.h"
#include "scanner/evidence/DoubleCompression.h"

namespace {

// --content: what a JPEG's own coefficients show of its compressions. They lie past the head that the
// metadata is read from, so a JPEG not read whole is read whole here.
void addContent(ReadOnlyFile& file, const std::string& bytesRead, WalkItem& item) {
  std::string whole;
  if (bytesRead.size() != static_cast<size_t>(file.size())) {
    std::string reason;
    if (!FileReads(file).read(0, file.size(), whole, reason)) return;
  }
  const std::string& bytes = whole.empty() ? bytesRead : whole;
  if (!isJpeg(bytes)) return;
  item.evidence.push_back(contentEvidence(findDoubleCompression(bytes)));
}

}  // namespace

void scanDeeply(WalkItem& item, Columns columns) {
  ReadOnlyFile file;
  Verdict& verdict = item.verdict;
  if (!openForVerdict(item.path, file, verdict)) {
    // Links met in folders, pipes, paths that could not be opened and files that the window would
    // not read leave the metadata reader nothing to read.
    item.metadata.error = verdict.status == ReadStatus::empty  ? "empty file"
                          : verdict.status == ReadStatus::busy ? verdict.reason
                                                               : "not read";
    return;
  }
  if (readsWhole(file)) {
    const LargeReadTurn turn(file.size());
    FileReads reads(file);
    std::string bytes, reason;
    if (!reads.read(0, file.size(), bytes, reason)) {
      // The verdict reads no further than its marker, which may lie before the blocks that fail.
      identifyInPieces(file, defaultPieceSize, verdict);
      item.metadata.error = reason;
      if (columns.evidence) item.evidence = evidenceOf(verdict, item.metadata, {}, BytesRead::none);
      return;
    }
    identifyWhole(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())), verdict);
    item.metadata = readMetadataOfWhole(bytes, columns.evidence);
    if (columns.evidence) item.evidence = evidenceOf(verdict, item.metadata, bytes, BytesRead::whole);
    if (columns.content) addContent(file, bytes, item);
    return;
  }
  identifyInPieces(file, defaultPieceSize, verdict);
  if (verdict.status != ReadStatus::read) {
    item.metadata.error = "not read";
    return;
  }
  const LargeReadTurn turn(file.size());
  std::string bytes;
  BytesRead read = BytesRead::none;
  item.metadata = readMetadata(file, columns.evidence, bytes, read);
  if (columns.evidence) item.evidence = evidenceOf(verdict, item.metadata, bytes, read);
  if (columns.content) addContent(file, bytes, item);
}
