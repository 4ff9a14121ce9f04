#include <cstdint>
#include <cstring>

#include "values/ByteSet.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The needle's first byte, found by memchr, picks the candidates; only those get the full
// comparison. On text the first byte is rare enough that this runs close to memchr's own speed.
int32_t findFromFirstByte(const unsigned char* base, int32_t candidate, int32_t lastCandidate, BytesRef needle) {
  const unsigned char first = needle.data[0];
  const size_t restLength = static_cast<size_t>(needle.length) - 1;
  while (candidate <= lastCandidate) {
    const void* hit = std::memchr(base + candidate, first, static_cast<size_t>(lastCandidate - candidate) + 1);
    if (hit == nullptr) return -1;
    candidate = static_cast<int32_t>(static_cast<const unsigned char*>(hit) - base);
    if (std::memcmp(base + candidate + 1, needle.data + 1, restLength) == 0) return candidate + 1;
    ++candidate;
  }
  return -1;
}

#if defined(__SSE2__)
// In noise (compressed image data) any one byte comes every 256 bytes, and memchr would stop there
// each time. Candidates are tested by the needle's first and last bytes together, which pass one in
// 65,536 of them (Muła's "SIMD-friendly algorithms for substring searching"), 64 at a time so that
// the test costs one branch for four loads of each.
// Returns the 0-based candidate where the blocks end, or the 1-based match through `found`.
int32_t findInBlocks(const unsigned char* base, int32_t candidate, int32_t lastCandidate, BytesRef needle, int32_t& found) {
  const int32_t lastOffset = needle.length - 1;
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle.data[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(needle.data[lastOffset]));
  const auto fits = [&](int32_t at) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + lastOffset));
    return _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last));
  };
  // A block's last load ends at its last candidate's last byte, within the haystack.
  // Written as a difference, which cannot overflow near a 2 GiB haystack's end.
  for (; lastCandidate - candidate >= 63; candidate += 64) {
    const __m128i a = fits(candidate), b = fits(candidate + 16), c = fits(candidate + 32), d = fits(candidate + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    // Each mask is 16 bits, widened before it is shifted into place.
    const auto mask = [](__m128i bytes) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(bytes))); };
    for (uint64_t both = mask(a) | mask(b) << 16 | mask(c) << 32 | mask(d) << 48; both != 0; both &= both - 1) {
      const int32_t at = candidate + __builtin_ctzll(both);
      if (std::memcmp(base + at + 1, needle.data + 1, static_cast<size_t>(lastOffset)) == 0) {
        found = at + 1;
        return candidate;
      }
    }
  }
  found = -1;
  return candidate;
}
#endif

}  // namespace

int32_t findBytes(BytesRef haystack, BytesRef needle, int32_t start) {
  if (haystack.length == 0 || needle.length == 0) return -1;
  const int32_t offset = start < 1 ? 0 : start - 1;
  if (needle.length > haystack.length - offset) return -1;  // also every offset past the end

  const int32_t lastCandidate = haystack.length - needle.length;  // 0-based, inclusive
  int32_t candidate = offset;
#if defined(__SSE2__)
  if (needle.length >= 2) {
    int32_t found = -1;
    candidate = findInBlocks(haystack.data, candidate, lastCandidate, needle, found);
    if (found != -1) return found;
  }
#endif
  return findFromFirstByte(haystack.data, candidate, lastCandidate, needle);
}
