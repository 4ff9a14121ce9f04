/*
 * Looks for the trace marker in a file and takes the tool and time from the bytes that start at
 * it. scanFile lets openForVerdict settle the files that are not searched, then hands the open
 * file to identifyInPieces, which needs the size set there; identifyWhole does the same search on
 * bytes already in memory. All of them fill one Verdict in place, whose position counts from 1.
 */
#include "scanner/verdict/Verdict.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "identify/IdentifyTexts.h"
#include "identify/Identification.h"
#include "scanner/container/KindOfFile.h"

const char* statusName(ReadStatus status) {
  switch (status) {
    case ReadStatus::read: return "read";
    case ReadStatus::empty: return "empty";
    case ReadStatus::tooLarge: return "too-large";
    case ReadStatus::unreadable: return "unreadable";
    case ReadStatus::notAFile: return "not-a-file";
    case ReadStatus::link: return "link";
    case ReadStatus::busy: return "busy";
  }
  return "unreadable";
}

namespace {

// One byte less than the marker, the most of it that can end a piece without being found there.
// Kept in front of the next piece, these bytes complete a marker split between the two.
constexpr int32_t carried = static_cast<int32_t>(sizeof agentMarker - 1) - 1;

std::string contentOf(TextRef text) { return std::string(textChars(text), static_cast<size_t>(textLength(text))); }

// A piece smaller than the bytes that tell the kind has them read on their own.
void takeKind(ReadOnlyFile& file, const unsigned char* first, int64_t got, Verdict& verdict) {
  const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(kindBytes), verdict.size);
  if (got >= wanted) {
    verdict.kind = kindOfFile(std::string_view(reinterpret_cast<const char*>(first), static_cast<size_t>(wanted)));
    return;
  }
  unsigned char start[kindBytes];
  int64_t read = 0;
  std::string reason;
  // A failure here only leaves the kind unset: its reason stays local, and the search goes on.
  if (file.readAt(0, start, wanted, read, reason))
    verdict.kind = kindOfFile(std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(read)));
}

void takeValues(BytesRef scanned, Verdict& verdict) {
  // The bytes begin with the marker itself, hence position 1.
  TraceValues values = traceValuesAt(scanned, 1);
  verdict.tool = contentOf(values.tool);
  verdict.time = contentOf(values.time);
}

}  // namespace

// Searches the file piece by piece; the window's verdict follows from what the search finds.
void identifyInPieces(ReadOnlyFile& file, int32_t pieceSize, Verdict& verdict, const PieceSeen& seen) {
  pieceSize = std::max(pieceSize, 1);
  const int64_t size = verdict.size;
  std::vector<unsigned char> buffer(static_cast<size_t>(carried) + static_cast<size_t>(std::min<int64_t>(pieceSize, size)));
  int64_t offset = 0;  // of the first byte after the buffer's carried bytes
  int32_t kept = 0;    // the previous piece's last bytes at the buffer's start
  for (;;) {
    const int64_t wanted = std::min<int64_t>(pieceSize, size - offset);
    int64_t got = 0;
    if (!file.readAt(offset, buffer.data() + kept, wanted, got, verdict.reason)) return;
    if (offset == 0) takeKind(file, buffer.data(), got, verdict);
    // Gets the new bytes without the carried ones, so no byte is handed over twice. It runs before
    // the search, so the piece in which the marker is found is seen too, but none after it.
    if (seen) seen(offset, buffer.data() + kept, got);
    const int32_t held = kept + static_cast<int32_t>(got);
    const bool atEnd = offset + got == size || got < wanted;  // less than asked for: it shrank
    const int32_t found = findTraceMarker(BytesRef(buffer.data(), held));
    if (found != -1) {
      // With offset 1000, 10 bytes kept and found 5, the buffer begins at byte 990 and the marker
      // at 994, which is reported as position 995.
      const int64_t start = offset - kept + found - 1;  // 0-based, in the file
      // The window reads at most 2 GiB, so every position fits its 32-bit number.
      verdict.position = static_cast<int32_t>(start + 1);
      unsigned char scanned[scanLength];
      // The values may run past this piece: what the buffer holds is copied, and the rest is read
      // from the file.
      const int32_t inBuffer = std::min(held - (found - 1), scanLength);
      std::memcpy(scanned, buffer.data() + found - 1, static_cast<size_t>(inBuffer));
      int64_t more = 0;
      if (inBuffer < scanLength && !atEnd &&
          !file.readAt(start + inBuffer, scanned + inBuffer, std::min<int64_t>(scanLength - inBuffer, size - start - inBuffer),
                       more, verdict.reason)) {
        // Without the bytes after it the marker counts as not found, so no position stands beside
        // missing values.
        verdict.position = -1;
        return;
      }
      verdict.status = ReadStatus::read;
      takeValues(BytesRef(scanned, inBuffer + static_cast<int32_t>(more)), verdict);
      return;
    }
    offset += got;
    if (atEnd) {
      // A file that shrank while it was read holds what was read, as the window's short read does.
      verdict.size = offset;
      verdict.status = offset == 0 ? ReadStatus::empty : ReadStatus::read;
      return;
    }
    // Pieces shorter than the carried length add up: with one-byte pieces, 1, 2, 3 bytes are kept,
    // up to the full length.
    kept = std::min(carried, held);
    // Source and destination can overlap when the piece is small, so memcpy would not do.
    std::memmove(buffer.data(), buffer.data() + held - kept, static_cast<size_t>(kept));
  }
}

void identifyWhole(BytesRef whole, Verdict& verdict) {
  verdict.size = whole.length;
  verdict.status = whole.length == 0 ? ReadStatus::empty : ReadStatus::read;
  if (whole.length > 0)
    verdict.kind = kindOfFile(std::string_view(reinterpret_cast<const char*>(whole.data),
                                               std::min(static_cast<size_t>(whole.length), kindBytes)));
  const int32_t found = findTraceMarker(whole);
  if (found == -1) return;
  verdict.position = found;
  takeValues(BytesRef(whole.data + found - 1, std::min(whole.length - (found - 1), scanLength)), verdict);
}

// False means there is nothing to search, and the verdict is then final; on true the status is
// still to be set by the search.
bool openForVerdict(const NativePath& path, ReadOnlyFile& file, Verdict& verdict) {
  switch (file.open(path, verdict.reason, ReadOnlyFile::Reading::inPieces)) {
    case ReadOnlyFile::Opened::failed: return false;
    case ReadOnlyFile::Opened::notAFile: verdict.status = ReadStatus::notAFile; return false;
    case ReadOnlyFile::Opened::busy: verdict.status = ReadStatus::busy; return false;
    case ReadOnlyFile::Opened::yes: break;
  }
  verdict.size = file.size();
  verdict.modified = file.modified();
  if (verdict.size == 0) {
    verdict.status = ReadStatus::empty;
    return false;
  }
  if (verdict.size > largestWholeRead) {
    verdict.status = ReadStatus::tooLarge;
    return false;
  }
  return true;
}

Verdict scanFile(const NativePath& path, int32_t pieceSize) {
  Verdict verdict;
  ReadOnlyFile file;
  if (openForVerdict(path, file, verdict)) identifyInPieces(file, pieceSize, verdict);
  return verdict;
}
