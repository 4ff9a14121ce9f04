// What the box makes of a file's bytes, in the must-show table's terms: what shows (a still
// picture, an icon or an animation), its kind and size, and for an animation how its first steps
// play.
#pragma once
#include <cstdint>
#include <string>

#include "picture/DecodeStatus.h"
#include "values/ByteSet.h"

struct ShownPicture {
  std::string shows;  // "still", "icon" or "animation"
  std::string kind;   // as pictureKindName gives it
  int32_t width = 0, height = 0;
  // An animation's first steps after its start, each its frame time in milliseconds, or "none"
  // when the step drew no image, joined by ','; "-" for what does not play.
  std::string plays = "-";

  bool operator==(const ShownPicture& other) const {
    return shows == other.shows && kind == other.kind && width == other.width && height == other.height &&
           plays == other.plays;
  }
};

// As a drop with `animate` set or not decodes the bytes; an animation is started and stepped too.
// `shown` is set only when the answer is `decoded`.
DecodeStatus showPicture(BytesRef bytes, bool animate, ShownPicture& shown);
