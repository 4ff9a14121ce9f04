/*
 * Turns a label's code page 936 bytes into UTF-8 in one pass: single bytes are converted directly,
 * and a lead byte with its trail is looked up in a flat table of 16-bit codes.
 */
#include "scanner/verdict/LabelText.h"

#include <cstdint>

#include "scanner/text/Utf8.h"

namespace {

const uint16_t pairCodes[] = {
#include "Cp936Pairs.inc"
};
static_assert(sizeof pairCodes / sizeof pairCodes[0] == 0x7E * 0x100, "one unit per lead and trail byte");

}  // namespace

std::string utf8FromLabelBytes(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  for (size_t place = 0; place < gbk.size();) {
    const auto byte = static_cast<unsigned char>(gbk[place]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++place;
    } else if (byte == 0x80 || byte == 0xFF) {
      appendUtf8(out, byte == 0x80 ? 0x20AC : 0xF8F5);
      ++place;
    } else if (place + 1 == gbk.size()) {
      out += '?';  // a lead byte with nothing after it
      ++place;
    } else {
      const auto trail = static_cast<unsigned char>(gbk[place + 1]);
      // The lead is 0x81 to 0xFE here, so 0x82 0x40 reads index 0x140; whatever the trail byte, it
      // has an entry.
      appendUtf8(out, pairCodes[(byte - 0x81) * 0x100 + trail]);
      place += 2;
    }
  }
  return out;
}
