// Storage for decoded pixels. Every pixel allocation passes one size gate: products are worked
// out in 64 bits and checked, and no buffer may exceed the most that this 32-bit program can hold
// beside the held bytes and their copies. Running out of memory is an ordinary failure here
// (no picture), never the end of the program.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest pixel buffer of any kind: a 100-megapixel picture at four bytes a pixel fits.
inline constexpr uint64_t maxPictureBytes = uint64_t{512} << 20;

// Bytes in one row of `width` pixels of `bitsPerPixel`, padded to a multiple of `alignment`
// bytes; 0 when it is beyond the gate.
uint64_t paddedRowBytes(uint64_t width, uint64_t bitsPerPixel, uint64_t alignment);
// rowBytes × rows when that passes the gate, else 0.
size_t gatedByteCount(uint64_t rowBytes, uint64_t rows);
// The same for a buffer that a picture holds beside others, of `heldBeside` bytes in all: the gate
// bounds what the picture holds at once.
size_t gatedByteCountBeside(uint64_t rowBytes, uint64_t rows, uint64_t heldBeside);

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
  // is 0, beyond the gate, or cannot be had.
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
