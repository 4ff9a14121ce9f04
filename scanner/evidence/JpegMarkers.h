#pragma once
// Which JPEG markers a segment length follows, as Exiv2's JPEG reader takes them: the frames and
// tables (SOF0 to SOF15, DHT and DAC among them), the application segments, DQT, DRI, COM and SOS.
// The scanner walks a JPEG's segments by this rule wherever it reads them, so that it finds the
// segments that Exiv2 finds.
#include <cstdint>

inline bool jpegMarkerHasLength(uint8_t marker) {
  return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB ||
         marker == 0xDD || marker == 0xFE || marker == 0xDA;
}
