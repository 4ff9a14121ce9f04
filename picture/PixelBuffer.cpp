/*
 * Works out picture sizes in 64 bits, with 0 as the refusal that each step passes on to the next,
 * down to allocate, and owns the resulting malloc block.
 */
#include "picture/PixelBuffer.h"

#include <cstdlib>

uint64_t paddedRowBytes(uint64_t width, uint64_t bitsPerPixel, uint64_t alignment) {
  if (width == 0 || bitsPerPixel == 0 || alignment == 0) return 0;
  if (width > maxPixelBufferBytes * 8 / bitsPerPixel) return 0;
  const uint64_t bytes = (width * bitsPerPixel + 7) / 8;
  // Rounds up to the alignment: 3 pixels of 24 bits take 9 bytes, which become 12 at alignment 4.
  return (bytes + alignment - 1) / alignment * alignment;
}

size_t gatedByteCount(uint64_t rowBytes, uint64_t rows) { return gatedByteCountBeside(rowBytes, rows, 0); }

size_t gatedByteCountBeside(uint64_t rowBytes, uint64_t rows, uint64_t heldBeside) {
  // Dividing the limit by rows, once rows is known not to be 0, keeps the product below from
  // wrapping.
  if (rowBytes == 0 || rows == 0 || rowBytes > maxPixelBufferBytes / rows) return 0;
  const uint64_t bytes = rowBytes * rows;
  return bytes <= costLeftBeside(heldBeside) ? static_cast<size_t>(bytes) : 0;
}

uint64_t costLeftBeside(uint64_t held) { return held < maxPictureCost ? maxPictureCost - held : 0; }

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

bool PixelBuffer::allocate(size_t bytes) {
  release();
  if (bytes == 0 || bytes > maxPixelBufferBytes) return false;
  data_ = static_cast<unsigned char*>(std::malloc(bytes));
  if (!data_) return false;
  size_ = bytes;
  return true;
}

void PixelBuffer::release() noexcept {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}
