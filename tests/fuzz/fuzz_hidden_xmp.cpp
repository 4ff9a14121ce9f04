// Hides the XMP of arbitrary bytes taken as a JPEG or a PNG, and puts it back. The packet must lie
// within the bytes, only the signatures' bytes may change while it is hidden, and the bytes must be
// as they were afterwards, or the readers that come after the toolkit see a file that is not there.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scanner/metadata/HiddenXmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  std::string bytes = original;
  {
    HiddenXmp hidden;
    if (hidden.hideIn(bytes)) {
      const std::string_view packet = hidden.packet();
      if (!packet.empty() && (packet.data() < bytes.data() || packet.data() + packet.size() > bytes.data() + bytes.size()))
        std::abort();
      size_t changed = 0;
      for (size_t i = 0; i < size; ++i) changed += bytes[i] != original[i];
      if (changed > size / 4 + 1) std::abort();
    } else if (bytes != original) {
      std::abort();
    }
  }
  if (bytes != original) std::abort();
  return 0;
}
