#pragma once
// Internal to the value operations: the one place that obtains a value's block. Each result
// is sized before it is obtained, so a value never grows and never needs a second block.
#include <cstdint>

#include "values/ByteSet.h"
#include "values/Text.h"

struct ValueBlocks {
  // `length` must be at least 1. `bytes` / `chars` receive where the content goes; a Text's
  // terminator is already in place.
  static ByteSet newByteSet(int32_t length, unsigned char*& bytes);
  static Text newText(int32_t length, char*& chars);
  // A result too long for a signed 32-bit count can never be obtained: it is reported as
  // exhausted memory, with the block size clamped to what size_t can say.
  [[noreturn]] static void reportTooLong(uint64_t blockBytes);
};
