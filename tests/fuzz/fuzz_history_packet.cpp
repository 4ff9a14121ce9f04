// Cuts arbitrary bytes down to their editing history. Whatever is kept must stand on its own:
// cutting the cut packet again is refused by nothing and changes nothing, which fails when a kept
// element loses a namespace that it was declared under or when text or attributes are written
// out so that they read back differently.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scanner/metadata/HistoryPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string cut, again, reason;
  if (!reportedOnly(std::string_view(reinterpret_cast<const char*>(data), size), cut, reason) || cut.empty()) return 0;
  if (!reportedOnly(cut, again, reason) || again != cut) std::abort();
  return 0;
}
