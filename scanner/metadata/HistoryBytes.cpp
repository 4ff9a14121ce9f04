#include "scanner/metadata/HistoryBytes.h"

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/container/JpegMarkers.h"
#include "scanner/container/WebpChunks.h"

#include <algorithm>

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

void JpegHeadWalk::take(int64_t offset, const unsigned char* bytes, int64_t count) {
  if (done_ || count <= 0 || offset != static_cast<int64_t>(head_.size())) return;
  const int64_t room = Limits::metadataReadWholeBytes - static_cast<int64_t>(head_.size());
  if (room <= 0) return;
  head_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::min(count, room)));
  walk();
}

// On over the head held: true once it is whole, cut to its end; false where it needs more bytes.
bool JpegHeadWalk::walk() {
  for (;;) {
    const JpegMarkerStep step = nextJpegMarker(head_, place_);
    // The metadata ends where the image data begins: at the start of scan, whose own header goes
    // with the head because it names the tables that the scan uses, or at the end of image.
    const bool imageData = step.markerFound && (step.marker == 0xDA || step.marker == 0xD9);
    const size_t end = step.marker == 0xDA && step.complete() ? step.next : step.afterMarker;
    if (imageData && (step.marker == 0xD9 || (step.complete() && end <= head_.size()))) {
      head_.resize(end);
      return done_ = true;
    }
    if (!imageData && step.complete()) {
      place_ = step.next;
      continue;
    }
    // The bytes held end inside the step: it goes on once more are there (a start of scan's step is
    // taken again from where it began); at the file's end the head is all there is to read.
    if (!imageData) place_ = step.resumeAt;
    endAtFileEnd_ = imageData ? end : std::string::npos;
    return false;
  }
}

bool JpegHeadWalk::finish(FileReads& file, std::string& head, std::string& reason) {
  if (head_.empty()) {
    if (!file.read(0, std::min(Limits::metadataPieceBytes, Limits::metadataReadWholeBytes), head_, reason)) return false;
    walk();
  }
  while (!done_) {
    bool more;
    if (!readOn(file, head_, more, reason)) return false;
    if (!more) {
      if (endAtFileEnd_ != std::string::npos) head_.resize(std::min(endAtFileEnd_, head_.size()));
      break;
    }
    walk();
  }
  done_ = true;
  head = std::move(head_);
  return true;
}

namespace {

bool isPngImageData(std::string_view type) { return type == "IDAT" || type == "fdAT"; }

}  // namespace

void PngMetadataWalk::startChunk() {
  const PngChunkHeader header = pngChunkHeaderAt(header_);
  const int64_t chunkBytes = int64_t{pngChunkHeaderBytes} + header.length + int64_t{pngChunkCrcBytes};
  if (!isPngChunkType(header.type) || header.length > pngLargestChunk || chunkBytes > size_ - place_) {
    stage_ = Stage::broken;
    return;
  }
  until_ = place_ + chunkBytes;
  last_ = header.type == "IEND";
  if (isPngImageData(header.type)) {
    stage_ = Stage::skip;
  } else {
    places_.add(kept_.size(), static_cast<size_t>(place_));
    kept_ += header_;
    stage_ = Stage::chunk;
  }
  header_.clear();
}

void PngMetadataWalk::take(int64_t offset, const unsigned char* bytes, int64_t count) {
  if (offset != fed_ || count <= 0) return;
  const int64_t end = offset + count;
  for (int64_t at = offset; at < end;) {
    if (stage_ == Stage::done || stage_ == Stage::broken) break;
    if (stage_ == Stage::header) {
      if (at < place_) {  // the signature
        at = std::min(end, place_);
        continue;
      }
      const int64_t taken = std::min<int64_t>(int64_t{pngChunkHeaderBytes} - static_cast<int64_t>(header_.size()), end - at);
      header_.append(reinterpret_cast<const char*>(bytes + (at - offset)), static_cast<size_t>(taken));
      at += taken;
      if (header_.size() == pngChunkHeaderBytes) startChunk();
      continue;
    }
    const int64_t taken = std::min(until_, end) - at;
    if (stage_ == Stage::chunk) kept_.append(reinterpret_cast<const char*>(bytes + (at - offset)), static_cast<size_t>(taken));
    at += taken;
    if (at == until_) {
      place_ = until_;
      stage_ = last_ ? Stage::done : Stage::header;
    }
  }
  fed_ = end;
}

bool PngMetadataWalk::finish(FileReads& file, std::string& kept, PngChunkPlaces& places, bool& laidOut, std::string& reason) {
  std::string bytes;
  for (int64_t reads = 0; stage_ != Stage::done && stage_ != Stage::broken;) {
    if (stage_ == Stage::skip) {  // passed over unread
      fed_ = place_ = until_;
      stage_ = Stage::header;
      continue;
    }
    if (++reads > mostReads_) {
      stage_ = Stage::broken;
      break;
    }
    // The header's missing bytes; or the chunk's, with the header after it in the same read.
    const int64_t from = stage_ == Stage::header ? std::max(fed_, place_ + static_cast<int64_t>(header_.size())) : fed_;
    const int64_t to = stage_ == Stage::header ? place_ + int64_t{pngChunkHeaderBytes}
                                               : until_ + (last_ ? 0 : int64_t{pngChunkHeaderBytes});
    if (!file.read(from, to - from, bytes, reason)) return false;
    if (bytes.empty()) {  // the file ends, or it shrank
      stage_ = Stage::broken;
      break;
    }
    fed_ = from;
    take(from, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
  }
  laidOut = stage_ == Stage::done;
  if (laidOut) {
    kept = std::move(kept_);
    places = std::move(places_);
  } else {
    kept.clear();
    places.clear();
  }
  return true;
}

void webpMetadataChunks(FileReads& file, bool withExif, std::string& kept, std::string& reason) {
  struct Found {
    std::string fourcc;
    int64_t place = -1;  // of its data; -1 where the walk met none
    uint32_t size = 0;
  };
  Found first, exif, xmp;
  const int64_t size = file.size();
  for (int64_t place = webpHeaderBytes; size - place >= int64_t{webpChunkHeaderBytes};) {
    if (xmp.place >= 0 && (!withExif || exif.place >= 0)) break;
    std::string bytes;
    if (!file.read(place, webpChunkHeaderBytes, bytes, reason)) break;
    if (bytes.size() < webpChunkHeaderBytes) break;  // it shrank
    const WebpChunkHeader header = webpChunkHeaderAt(bytes);
    if (header.size > size - place - int64_t{webpChunkHeaderBytes}) break;
    const Found here{std::string(header.fourcc), place + int64_t{webpChunkHeaderBytes}, header.size};
    if (withExif && place == int64_t{webpHeaderBytes}) first = here;
    if (withExif && exif.place < 0 && header.fourcc == webpExifChunk) exif = here;
    if (xmp.place < 0 && header.fourcc == webpXmpChunk) xmp = here;
    place += header.span();
  }
  kept.assign(webpHeaderBytes, '\0');
  const auto keep = [&](const Found& chunk, uint32_t length) {
    std::string data;
    if (!file.read(chunk.place, length, data, reason)) return;
    const uint32_t got = static_cast<uint32_t>(data.size());
    kept += chunk.fourcc;
    for (int shift = 0; shift < 32; shift += 8) kept += static_cast<char>(got >> shift & 0xFF);
    kept += data;
    if (got & 1) kept += '\0';
  };
  // Only the picture's chunks give its size; a first chunk of metadata is kept as such below.
  if (first.place >= 0 && isWebpPictureChunk(first.fourcc)) keep(first, std::min<uint32_t>(first.size, webpSizeBytes));
  for (const Found* wanted : {&exif, &xmp}) {
    if (wanted->place < 0 || wanted->size == 0) continue;
    if (wanted->size > Limits::xmpPacketBytes) {
      reason = problemText(Problem::webpChunkTooLarge, wanted->fourcc, wanted->size);
      continue;
    }
    keep(*wanted, wanted->size);
  }
  const uint32_t riffSize = static_cast<uint32_t>(kept.size() - 8);
  kept.replace(0, 4, riffSignature);
  for (int i = 0; i < 4; ++i) kept[4 + i] = static_cast<char>(riffSize >> (8 * i) & 0xFF);
  kept.replace(8, 4, webpFormType);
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
