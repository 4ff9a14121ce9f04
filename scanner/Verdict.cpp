/*
 * Turns a path into a Verdict by opening, sizing and viewing the file, returning at the first step
 * that settles the status, and then has identifyBytes search the whole view and copy the tool and
 * time into the verdict's own strings.
 */
#include "scanner/Verdict.h"

#include <limits>

#include "identify/Identification.h"

const char* statusName(ReadStatus status) {
  switch (status) {
    case ReadStatus::read: return "read";
    case ReadStatus::empty: return "empty";
    case ReadStatus::tooLarge: return "too-large";
    case ReadStatus::unreadable: return "unreadable";
    case ReadStatus::notAFile: return "not-a-file";
    case ReadStatus::link: return "link";
  }
  return "unreadable";
}

namespace {
std::string contentOf(TextRef text) { return std::string(textChars(text), static_cast<size_t>(textLength(text))); }
}  // namespace

void identifyBytes(BytesRef bytes, Verdict& verdict) {
  verdict.position = findTraceMarker(bytes);
  // A position of -1 means no marker, and leaves tool and time as they were.
  if (verdict.position == -1) return;
  TraceValues values = traceValuesAt(bytes, verdict.position);
  verdict.tool = contentOf(values.tool);
  verdict.time = contentOf(values.time);
}

Verdict scanFile(const NativePath& path) {
  Verdict verdict;
  ReadOnlyFile file;
  switch (file.open(path, verdict.reason)) {
    case ReadOnlyFile::Opened::failed: return verdict;
    case ReadOnlyFile::Opened::notAFile: verdict.status = ReadStatus::notAFile; return verdict;
    case ReadOnlyFile::Opened::yes: break;
  }
  verdict.size = file.size();
  if (verdict.size == 0) {
    verdict.status = ReadStatus::empty;
    return verdict;
  }
  // The view's length is passed on as an int32_t, so 2147483647 bytes are still read and
  // 2147483648 are too large; the cast below relies on this.
  if (verdict.size > std::numeric_limits<int32_t>::max()) {
    verdict.status = ReadStatus::tooLarge;
    return verdict;
  }
  const unsigned char* bytes = file.view(verdict.size, verdict.reason);
  if (bytes == nullptr) return verdict;
  verdict.status = ReadStatus::read;
  identifyBytes(BytesRef(bytes, static_cast<int32_t>(verdict.size)), verdict);
  return verdict;
}
