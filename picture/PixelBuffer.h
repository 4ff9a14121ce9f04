// Storage for decoded pixels, within the cost rule of PictureCost.h. Running out of memory is an
// ordinary failure here (no picture), never the end of the program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "picture/PictureCost.h"

class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(PixelBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  ~PixelBuffer() { release(); }

  // Replaces what is held by `bytes` uninitialised bytes; false (holding nothing) when `bytes`
  // is 0, beyond the pixel gate, or cannot be had.
  bool allocate(size_t bytes);
  void release() noexcept;

  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};
