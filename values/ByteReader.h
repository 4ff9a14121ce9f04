// Every read of a file's structure goes through one of these: a picture's for the box, a container's
// for the scanner. A read that would run past the end gives zeros and leaves the reader failed for
// good, so a header can be read field by field and checked once at the end instead of after every field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "values/ByteSet.h"

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const unsigned char* data, size_t size) : data_(data), size_(data ? size : 0) {}
  explicit ByteReader(BytesRef bytes) : ByteReader(bytes.data, static_cast<size_t>(bytes.length)) {}

  bool failed() const { return failed_; }
  size_t position() const { return position_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - position_; }
  bool atEnd() const { return position_ == size_; }

  uint8_t u8() {
    const unsigned char* p = take(1);
    return p ? p[0] : 0;
  }
  uint16_t u16le() {
    const unsigned char* p = take(2);
    return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
  }
  uint16_t u16be() {
    const unsigned char* p = take(2);
    return p ? static_cast<uint16_t>(p[0] << 8 | p[1]) : 0;
  }
  uint32_t u32le() {
    const unsigned char* p = take(4);
    return p ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                   static_cast<uint32_t>(p[3]) << 24
             : 0;
  }
  uint32_t u32be() {
    const unsigned char* p = take(4);
    return p ? static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                   static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3])
             : 0;
  }
  int32_t s32le() { return static_cast<int32_t>(u32le()); }

  // The next `count` bytes, or null (and failed) when fewer are left.
  const unsigned char* take(size_t count) {
    if (failed_ || count > size_ - position_) {
      failed_ = true;
      return nullptr;
    }
    const unsigned char* p = data_ + position_;
    position_ += count;
    return p;
  }
  void skip(size_t count) { take(count); }
  // Moves to an absolute offset; an offset past the end fails the reader.
  void seek(size_t offset) {
    if (failed_ || offset > size_) {
      failed_ = true;
      return;
    }
    position_ = offset;
  }
  // A reader of `count` bytes at `offset`; failed (and this one too) when they are not all there.
  ByteReader slice(size_t offset, size_t count) {
    if (failed_ || offset > size_ || count > size_ - offset) {
      failed_ = true;
      ByteReader none;
      none.failed_ = true;
      return none;
    }
    return ByteReader(data_ + offset, count);
  }
  const unsigned char* data() const { return data_; }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
  bool failed_ = false;
};
