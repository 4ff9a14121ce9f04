#include "scanner/metadata/HistoryBytes.h"

#include "scanner/container/JpegMarkers.h"
#include "values/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view packetStart = "<x:xmpmeta", packetEnd = "</x:xmpmeta>";
constexpr int64_t pieceBytes = 1 << 20;

}  // namespace

bool FileReads::read(int64_t offset, int64_t length, std::string& bytes, std::string& reason) {
  bytes.assign(static_cast<size_t>(std::max<int64_t>(0, std::min(length, size() - offset))), '\0');
  int64_t got = 0;
  std::string why;
  if (!file_.readAt(offset, reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int64_t>(bytes.size()), got, why)) {
    reason = "could not read the file: " + why;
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
  if (static_cast<int64_t>(head.size()) >= largestRead) return true;
  std::string piece;
  if (!file.read(static_cast<int64_t>(head.size()), std::min(pieceBytes, largestRead - static_cast<int64_t>(head.size())),
                 piece, reason))
    return false;
  more = !piece.empty();
  head += piece;
  return true;
}

}  // namespace

bool jpegHead(FileReads& file, std::string& head, std::string& reason) {
  if (!file.read(0, std::min(pieceBytes, largestRead), head, reason)) return false;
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

namespace {

bool isPngImageData(std::string_view type) { return type == "IDAT" || type == "fdAT"; }

}  // namespace

bool pngMetadataChunks(FileReads& file, std::string& kept, PngChunkPlaces& places, bool& laidOut, std::string& reason) {
  kept.assign(pngSignature.data(), pngSignature.size());
  places.clear();
  laidOut = false;
  const int64_t size = file.size();
  // Each chunk passed over costs a read of the header after it: past this many reads, chunks so
  // small cost less read whole.
  const int64_t mostReads = 256 + size / 4096;
  int64_t reads = 0;
  // `ahead` holds the file's bytes from `place` on, at least a chunk's header where the file has one.
  std::string ahead;
  int64_t place = static_cast<int64_t>(pngSignature.size());
  if (!file.read(place, pngChunkHeaderBytes, ahead, reason)) return false;
  for (;;) {
    if (++reads > mostReads || ahead.size() < pngChunkHeaderBytes) break;
    const PngChunkHeader header = pngChunkHeaderAt(ahead);
    const int64_t chunkBytes = int64_t{pngChunkHeaderBytes} + header.length + int64_t{pngChunkCrcBytes};
    if (!isPngChunkType(header.type) || header.length > pngLargestChunk || chunkBytes > size - place) break;
    const bool end = header.type == "IEND";
    if (isPngImageData(header.type)) {
      place += chunkBytes;
      if (!file.read(place, pngChunkHeaderBytes, ahead, reason)) return false;
      continue;
    }
    // The chunk whole, and the header after it in the same read.
    const int64_t wanted = chunkBytes + (end ? 0 : int64_t{pngChunkHeaderBytes});
    if (static_cast<int64_t>(ahead.size()) < wanted && !file.read(place, wanted, ahead, reason)) return false;
    if (static_cast<int64_t>(ahead.size()) < chunkBytes) break;  // it shrank
    places.add(kept.size(), static_cast<size_t>(place));
    kept.append(ahead, 0, static_cast<size_t>(chunkBytes));
    if (end) {
      laidOut = true;
      return true;
    }
    ahead.erase(0, static_cast<size_t>(chunkBytes));
    place += chunkBytes;
  }
  kept.clear();
  places.clear();
  return true;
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
      if (chunkSize <= largestPacket) return file.read(place + 8, chunkSize, chunk, reason);
      reason = "a WebP " + std::string(fourcc, 4) + " chunk of " + std::to_string(chunkSize) + " bytes";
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
    if (!file.read(offset, pieceBytes, piece, reason)) return false;
    if (piece.empty()) break;  // it shrank
    const size_t kept = std::min(carried, window.size());
    window = window.substr(window.size() - kept) + piece;
    const size_t found = window.find(packetStart);
    if (found != std::string::npos) {
      std::string fromStart;
      if (!file.read(offset - static_cast<int64_t>(kept) + static_cast<int64_t>(found), largestRead, fromStart, reason))
        return false;
      packet = packetIn(fromStart, 0);
      return true;
    }
    offset += static_cast<int64_t>(piece.size());
  }
  return true;
}
