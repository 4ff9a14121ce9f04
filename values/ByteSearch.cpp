#include <cstring>

#include "values/ByteSet.h"

// memchr finds each candidate whose first byte fits; only those get the full comparison. On
// picture data the first byte is rare enough that this runs close to memchr's own speed.
int32_t findBytes(BytesRef haystack, BytesRef needle, int32_t start) {
  if (haystack.length == 0 || needle.length == 0) return -1;
  const int32_t offset = start < 1 ? 0 : start - 1;
  if (needle.length > haystack.length - offset) return -1;  // also every offset past the end

  const unsigned char* const base = haystack.data;
  const unsigned char first = needle.data[0];
  const size_t restLength = static_cast<size_t>(needle.length) - 1;
  const int32_t lastCandidate = haystack.length - needle.length;  // 0-based, inclusive
  int32_t candidate = offset;
  while (candidate <= lastCandidate) {
    const void* hit = std::memchr(base + candidate, first, static_cast<size_t>(lastCandidate - candidate) + 1);
    if (hit == nullptr) return -1;
    candidate = static_cast<int32_t>(static_cast<const unsigned char*>(hit) - base);
    if (std::memcmp(base + candidate + 1, needle.data + 1, restLength) == 0) return candidate + 1;
    ++candidate;
  }
  return -1;
}
