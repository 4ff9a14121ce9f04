#pragma once
// How the scanner finds a JPEG's markers wherever it reads its segments, as Exiv2's JPEG reader
// finds them, so that it finds the segments that Exiv2 finds: bytes before a marker are skipped up to
// an 0xFF, fill bytes (more 0xFF) are skipped, and a length follows the frames and tables (SOF0 to
// SOF15, DHT and DAC among them), the application segments, DQT, DRI, COM and SOS.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "values/ByteReader.h"

inline bool jpegMarkerHasLength(uint8_t marker) {
  return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB ||
         marker == 0xDD || marker == 0xFE || marker == 0xDA;
}

struct JpegMarkerStep {
  bool markerFound = false;  // false: the bytes end before a marker's code
  bool lengthFound = false;  // where the marker has a length: false when the bytes end inside it
  uint8_t marker = 0;
  size_t firstFill = 0;      // the first 0xFF before the marker's code (where a segment list places it);
                             // the bytes' end where there is none
  size_t afterMarker = 0;    // just after the marker's code
  uint16_t length = 0;       // the segment's length field, itself included; 0 where it has none
  size_t next = 0;           // where the next step begins, whatever the length says
  // Where the bytes ended before the step did: where the step may go on once more bytes are there,
  // past what it has skipped, so that no byte is gone over twice.
  size_t resumeAt = 0;
  bool complete() const { return markerFound && (lengthFound || !jpegMarkerHasLength(marker)); }
};

// The next marker from `place` on.
inline JpegMarkerStep nextJpegMarker(std::string_view bytes, size_t place) {
  JpegMarkerStep step;
  ByteReader walk(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  walk.seek(place);
  uint8_t byte;
  do byte = walk.u8();
  while (!walk.failed() && byte != 0xFF);
  if (walk.failed()) {
    step.firstFill = step.resumeAt = bytes.size();
    return step;
  }
  step.firstFill = walk.position() - 1;
  do byte = walk.u8();
  while (!walk.failed() && byte == 0xFF);
  if (walk.failed()) {
    step.resumeAt = bytes.size() - 1;  // the last 0xFF, which begins the marker that follows
    return step;
  }
  step.markerFound = true;
  step.marker = byte;
  step.afterMarker = walk.position();
  step.next = step.afterMarker;
  if (!jpegMarkerHasLength(byte)) return step;
  step.length = walk.u16be();
  if (walk.failed()) {
    step.length = 0;
    step.resumeAt = step.afterMarker - 2;  // its last 0xFF and its code
    return step;
  }
  step.lengthFound = true;
  step.next = step.afterMarker + step.length;
  return step;
}
