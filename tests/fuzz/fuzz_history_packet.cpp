// Cuts arbitrary bytes down to their editing history. Whatever is kept must stand on its own:
// cutting the cut packet again is refused by nothing and changes nothing, which fails when a kept
// element loses a namespace that it was declared under or when text or attributes are written
// out so that they read back differently.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scanner/HistoryPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const HistoryOnly cut = historyOnly(std::string_view(reinterpret_cast<const char*>(data), size));
  if (cut.packet.empty()) return 0;
  if (!cut.error.empty()) std::abort();
  const HistoryOnly again = historyOnly(cut.packet);
  if (!again.error.empty() || again.packet != cut.packet) std::abort();
  return 0;
}
