// Walks arbitrary bytes as a HEIF's boxes to its Exif and XMP items and checks what comes out:
// however the boxes, counts and extents are broken, each item stays within its bound, a failure
// gives its reason and no item, and the walk ends within the fuzzer's time limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scanner/Limits.h"
#include "scanner/container/BmffItems.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  isHeif(file);
  HeifMetadata metadata;
  std::string reason;
  if (heifMetadataOf(file, metadata, reason)) {
    require(reason.empty());
    require(metadata.exif.size() <= Limits::heifItemBytes && metadata.xmp.size() <= Limits::heifItemBytes);
  } else {
    require(!reason.empty() && metadata.exif.empty() && metadata.xmp.empty());
  }
  return 0;
}
