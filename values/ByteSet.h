#pragma once
// ByteSet: a counted sequence of bytes, zero bytes included, with a signed 32-bit length.
// Positions start at 1, -1 means not found, and ranges running past the end are cut off.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "values/Text.h"

// Move-only owner of one storage block: int32 header (always 1), int32 length, the bytes.
// The empty value holds no storage.
class ByteSet {
public:
  constexpr ByteSet() noexcept = default;
  ByteSet(ByteSet&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ByteSet& operator=(ByteSet&& other) noexcept {
    if (this != &other) {
      release();
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  ByteSet(const ByteSet&) = delete;
  ByteSet& operator=(const ByteSet&) = delete;
  ~ByteSet() { release(); }

  void release() noexcept;
  bool isEmpty() const noexcept { return block_ == nullptr; }

private:
  friend struct BytesRef;
  friend struct ValueBlocks;
  unsigned char* block_ = nullptr;
};

// Read-only view of a ByteSet or of constant bytes. A null pointer or a length below 1 is the
// empty view, so readers never need to look at both fields.
struct BytesRef {
  BytesRef(const ByteSet& bytes) noexcept : data(nullptr), length(0) {
    if (bytes.block_ != nullptr) {
      std::memcpy(&length, bytes.block_ + 4, sizeof length);
      data = bytes.block_ + 8;
    }
  }
  BytesRef(const void* address, int32_t byteCount) noexcept
      : data(address != nullptr && byteCount > 0 ? static_cast<const unsigned char*>(address) : nullptr),
        length(data != nullptr ? byteCount : 0) {}

  const unsigned char* data;  // null when empty
  int32_t length;
};

extern const ByteSet emptyByteSet;

ByteSet textToBytes(TextRef text);
int32_t bytesLength(BytesRef bytes);
// Null for the empty value; valid while the value lives unchanged.
const unsigned char* bytesData(BytesRef bytes);
ByteSet bytesFromAddress(const void* address, int32_t length);
// Allocates nothing; never reads past the haystack's end.
int32_t findBytes(BytesRef haystack, BytesRef needle, int32_t start);
// A start below 1 counts as 1; the range is cut off at the end.
ByteSet bytesMid(BytesRef bytes, int32_t start, int32_t length);
ByteSet concatBytes(std::initializer_list<BytesRef> parts);
// The bytes before the first zero byte.
Text bytesToText(BytesRef bytes);
