#include "scanner/metadata/HistoryBytes.h"

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/container/JpegMarkers.h"
#include "values/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view packetStart = "<x:xmpmeta", packetEnd = "</x:xmpmeta>";

}  // namespace

bool FileReads::read(int64_t offset, int64_t length, std::string& bytes, std::string& reason) {
  bytes.assign(static_cast<size_t>(std::max<int64_t>(0, std::min(length, size() - offset))), '\0');
  int64_t got = 0;
  std::string why;
  if (!file_.readAt(offset, reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int64_t>(bytes.size()), got, why)) {
    reason = problemText(Problem::fileNotRead, why);
    bytes.clear();
    return false;
  }
  bytes.resize(static_cast<size_t>(got));
  return true;
}

namespace {

// The next piece of a JPEG's head, up to the limit; `more` is false at the file's end or the limit.
bool readOn(FileReads& file, std::string& head, bool& more, std::string& reason) {
  more = false;
  if (static_cast<int64_t>(head.size()) >= Limits::metadataReadWholeBytes) return true;
  std::string piece;
  if (!file.read(static_cast<int64_t>(head.size()), std::min(Limits::metadataPieceBytes, Limits::metadataReadWholeBytes - static_cast<int64_t>(head.size())),
                 piece, reason))
    return false;
  more = !piece.empty();
  head += piece;
  return true;
}

}  // namespace

bool jpegHead(FileReads& file, std::string& head, std::string& reason) {
  if (!file.read(0, std::min(Limits::metadataPieceBytes, Limits::metadataReadWholeBytes), head, reason)) return false;
  for (size_t place = 2;;) {
    const JpegMarkerStep step = nextJpegMarker(head, place);
    // The metadata ends where the image data begins: at the start of scan, whose own header goes
    // with the head because it names the tables that the scan uses, or at the end of image.
    const bool imageData = step.markerFound && (step.marker == 0xDA || step.marker == 0xD9);
    const size_t end = step.marker == 0xDA && step.complete() ? step.next : step.afterMarker;
    if (imageData && (step.marker == 0xD9 || (step.complete() && end <= head.size()))) {
      head.resize(end);
      return true;
    }
    if (!imageData && step.complete()) {
      place = step.next;
      continue;
    }
    // The bytes read end inside the step: read on (a start of scan's step is taken again from where
    // it began); at the file's end the head is all there is to read.
    if (!imageData) place = step.resumeAt;
    bool more;
    if (!readOn(file, head, more, reason)) return false;
    if (!more) {
      if (imageData) head.resize(std::min(end, head.size()));
      return true;
    }
  }
}

bool webpChunk(FileReads& file, const char* fourcc, std::string& chunk, std::string& reason) {
  chunk.clear();
  const int64_t size = file.size();
  for (int64_t place = 12; size - place >= 8;) {
    std::string header;
    if (!file.read(place, 8, header, reason)) return false;
    ByteReader fields(reinterpret_cast<const unsigned char*>(header.data()), header.size());
    const unsigned char* type = fields.take(4);
    const uint32_t chunkSize = fields.u32le();
    if (fields.failed() || chunkSize > size - place - 8) break;
    if (std::memcmp(type, fourcc, 4) == 0) {
      if (chunkSize <= Limits::xmpPacketBytes) return file.read(place + 8, chunkSize, chunk, reason);
      reason = problemText(Problem::webpChunkTooLarge, std::string_view(fourcc, 4), chunkSize);
      return false;
    }
    place += 8 + int64_t{chunkSize} + (chunkSize & 1);
  }
  return true;
}

std::string_view packetIn(std::string_view bytes, size_t longerThan) {
  // Every start before an end tag shares that end, and the first of them makes the longest packet,
  // so the search goes on after the end: one pass, however many starts a file repeats.
  for (size_t from = bytes.find(packetStart); from != std::string_view::npos;) {
    const size_t to = bytes.find(packetEnd, from);
    if (to == std::string_view::npos) break;
    const size_t length = to + packetEnd.size() - from;
    if (length > longerThan) return bytes.substr(from, length);
    from = bytes.find(packetStart, to + packetEnd.size());
  }
  return {};
}

bool firstPacketOf(FileReads& file, std::string& packet, std::string& reason) {
  packet.clear();
  // The start is looked for in pieces, each searched with the last bytes of the one before, one
  // fewer than the start has, so that a start split between two pieces is found.
  const size_t carried = packetStart.size() - 1;
  std::string window, piece;
  for (int64_t offset = 0; offset < file.size();) {
    if (!file.read(offset, Limits::metadataPieceBytes, piece, reason)) return false;
    if (piece.empty()) break;  // it shrank
    const size_t kept = std::min(carried, window.size());
    window = window.substr(window.size() - kept) + piece;
    const size_t found = window.find(packetStart);
    if (found != std::string::npos) {
      std::string fromStart;
      if (!file.read(offset - static_cast<int64_t>(kept) + static_cast<int64_t>(found), Limits::metadataReadWholeBytes, fromStart, reason))
        return false;
      packet = packetIn(fromStart, 0);
      return true;
    }
    offset += static_cast<int64_t>(piece.size());
  }
  return true;
}
