#pragma once
// A JPEG's segments one at a time, from just after the start of image to the start of scan or the
// end of image, each found by nextJpegMarker as Exiv2's reader finds it: whoever walks a JPEG's head
// (the joining of extended XMP, its hiding from the toolkit, the evidence's readers) sees the same
// segments that Exiv2 sees, stray bytes between them skipped rather than taken for the head's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanner/container/JpegMarkers.h"

struct JpegSegmentStep {
  bool markerFound = false;  // false: the bytes end before another marker, and the walk with them
  uint8_t marker = 0;
  size_t offset = 0;       // of the first 0xFF before the marker's code
  size_t afterMarker = 0;  // just after the marker's code
  // Bytes outside any segment that were skipped before it (not counting fill bytes), and where they
  // began: what a writer left between two segments, which Exiv2 and ExifTool step over.
  size_t strayBytes = 0;
  size_t strayAt = 0;
  bool lengthFound = false;  // where the marker has a length: false when the bytes end inside it
  uint16_t length = 0;       // as the segment declares it, itself included; 0 where it has none
  size_t bodyOffset = 0;     // just after the length field
  std::string_view body;     // the bytes after the length that it covers, cut where the bytes end
  bool bodyCut = false;      // the bytes end before the length does

  bool hasLength() const { return jpegMarkerHasLength(marker); }
  // Its marker found, and its length where it has one.
  bool complete() const { return markerFound && (lengthFound || !hasLength()); }
  bool endsHead() const { return marker == 0xDA || marker == 0xD9; }
};

class JpegSegments {
 public:
  // `bytes` from the start of image; the walk begins just after it.
  explicit JpegSegments(std::string_view bytes, size_t from = 2) : bytes_(bytes), place_(from) {}

  // The next segment: false, with `segment` telling what was skipped before the bytes ended, once
  // there is none. The start of scan, the end of image and a marker whose length the bytes cut are
  // given, and end the walk.
  bool next(JpegSegmentStep& segment) {
    segment = JpegSegmentStep();
    if (done_) return false;
    const JpegMarkerStep step = nextJpegMarker(bytes_, place_);
    if (step.firstFill > place_ && step.firstFill < bytes_.size()) {
      segment.strayBytes = step.firstFill - place_;
      segment.strayAt = place_;
    }
    if (!step.markerFound) {
      done_ = true;
      return false;
    }
    segment.markerFound = true;
    segment.marker = step.marker;
    segment.offset = step.firstFill;
    segment.afterMarker = step.afterMarker;
    segment.lengthFound = step.lengthFound;
    segment.length = step.length;
    if (step.lengthFound) {
      segment.bodyOffset = step.afterMarker + 2;
      const size_t declared = step.length >= 2 ? step.length - 2u : 0;
      const size_t there = std::min(declared, bytes_.size() - segment.bodyOffset);
      segment.body = bytes_.substr(segment.bodyOffset, there);
      segment.bodyCut = there < declared;
    }
    done_ = !segment.complete() || segment.endsHead();
    // As Exiv2 does, whatever the length says, so that a length below 2 still moves on past the marker.
    place_ = step.next;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t place_;
  bool done_ = false;
};
