#include "scanner/scan/DeepScan.h"

#include <utility>

#include "scanner/Problems.h"
#include "scanner/evidence/FileEvidence.h"
#include "scanner/container/FileKinds.h"
#include "scanner/evidence/DoubleCompression.h"

namespace {

// --content: what a JPEG's own coefficients show of its compressions. They lie past the head that the
// metadata is read from, so a JPEG not read whole is read whole here.
void addContent(ReadOnlyFile& file, const std::string& bytesRead, ScanRow& item) {
  // Whatever was read begins as the file does, or is no JPEG's (a WebP's chunk, a large file's packet).
  if (!bytesRead.empty() && !isJpeg(bytesRead)) return;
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

namespace {

// Links met in folders, pipes, paths that could not be opened and files that the window would not
// read leave the metadata reader nothing to read.
std::string noMetadataBecause(const Verdict& verdict) {
  return verdict.status == ReadStatus::empty  ? problemText(Problem::emptyFile)
         : verdict.status == ReadStatus::busy ? verdict.reason
                                              : problemText(Problem::notRead);
}

}  // namespace

bool scanDeeply(ScanRow& item, Columns columns, int64_t heldAtMost) {
  ReadOnlyFile file;
  Verdict& verdict = item.verdict;
  if (!openForVerdict(item.path, file, verdict)) {
    item.metadata.error = noMetadataBecause(verdict);
    return true;
  }
  if (file.size() > heldAtMost) return false;
  const MetadataRead how = metadataReadOf(file);
  if (how == MetadataRead::whole) {
    FileReads reads(file);
    std::string bytes, reason;
    if (!reads.read(0, file.size(), bytes, reason)) {
      // The verdict reads no further than its marker, which may lie before the blocks that fail.
      identifyInPieces(file, defaultPieceSize, verdict);
      item.metadata.error = reason;
      if (columns.evidence) item.evidence = evidenceOf(verdict, item.metadata, {}, BytesRead::none);
      return true;
    }
    identifyWhole(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())), verdict);
    item.metadata = readMetadataOfWhole(bytes, columns.evidence);
    if (columns.evidence) item.evidence = evidenceOf(verdict, item.metadata, bytes, BytesRead::whole);
    if (columns.content) addContent(file, bytes, item);
    return true;
  }
  // A JPEG's head and a PNG's chunks are taken from the verdict's pieces as they pass, and read only
  // where it stops short.
  WalksAlong along;
  if (how == MetadataRead::jpegHead) along.jpeg.emplace();
  if (how == MetadataRead::pngChunks) along.png.emplace(file.size());
  identifyInPieces(file, defaultPieceSize, verdict,
                   how == MetadataRead::inParts
                       ? PieceSeen()
                       : PieceSeen([&](int64_t offset, const unsigned char* bytes, int64_t count) { along.take(offset, bytes, count); }));
  if (verdict.status != ReadStatus::read) {
    item.metadata.error = problemText(Problem::notRead);
    return true;
  }
  std::string bytes;
  BytesRead read = BytesRead::none;
  PngChunkPlaces places;
  item.metadata = readMetadata(file, columns.evidence, bytes, read, places, &along);
  if (columns.evidence) item.evidence = evidenceOf(verdict, item.metadata, bytes, read, places);
  if (columns.content) addContent(file, bytes, item);
  return true;
}

void scanWithoutMetadata(ScanRow& item, Columns columns, const std::string& why) {
  item.verdict = scanFile(item.path);
  item.metadata = {};
  item.metadata.error = item.verdict.status == ReadStatus::read ? why : noMetadataBecause(item.verdict);
  item.evidence.clear();
  if (columns.evidence) item.evidence = evidenceOf(item.verdict, item.metadata, {}, BytesRead::none);
}

bool scanThroughHelpers(MetadataHelpers& helpers, ScanRow& item, const std::vector<ScanRow*>& ahead, Columns columns) {
  HelperReply reply;
  std::string stopped;
  if (helpers.scan(item, ahead, reply, stopped)) {
    item.verdict.status = reply.status;
    item.verdict.size = reply.size;
    item.row = std::move(reply.row);
    return true;
  }
  scanWithoutMetadata(item, columns, stopped);
  return false;
}
