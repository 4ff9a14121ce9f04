#include "values/ByteSet.h"

#include <cstring>

#include "values/Memory.h"
#include "values/ValueBlocks.h"

namespace {
constexpr size_t blockHeaderSize = 8;  // header word and length word
constexpr int32_t oneDimensionalArray = 1;
}  // namespace

const ByteSet emptyByteSet;

ByteSet ValueBlocks::newByteSet(int32_t length, unsigned char*& bytes) {
  ByteSet result;
  result.block_ = static_cast<unsigned char*>(obtainBlock(blockHeaderSize + static_cast<size_t>(length)));
  std::memcpy(result.block_, &oneDimensionalArray, 4);
  std::memcpy(result.block_ + 4, &length, 4);
  bytes = result.block_ + blockHeaderSize;
  return result;
}

void ValueBlocks::reportTooLong(uint64_t blockBytes) {
  reportOutOfMemory(blockBytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(blockBytes));
}

void ByteSet::release() noexcept {
  releaseBlock(block_);
  block_ = nullptr;
}

ByteSet textToBytes(TextRef text) { return bytesFromAddress(text.chars, text.length); }

int32_t bytesLength(BytesRef bytes) { return bytes.length; }

const unsigned char* bytesData(BytesRef bytes) { return bytes.data; }

ByteSet bytesFromAddress(const void* address, int32_t length) {
  const BytesRef source(address, length);
  if (source.length == 0) return ByteSet();
  unsigned char* bytes;
  ByteSet result = ValueBlocks::newByteSet(source.length, bytes);
  std::memcpy(bytes, source.data, static_cast<size_t>(source.length));
  return result;
}

ByteSet bytesMid(BytesRef bytes, int32_t start, int32_t length) {
  const int32_t total = bytes.length;
  if (total == 0) return ByteSet();
  if (start < 1) start = 1;
  else if (start > total) return ByteSet();
  if (length < 1) return ByteSet();
  // In 64 bits, so that a length of 2147483647 means "to the end" instead of wrapping.
  if (int64_t{start} + length - 1 > total) length = total - start + 1;
  return bytesFromAddress(bytes.data + (start - 1), length);
}

ByteSet concatBytes(std::initializer_list<BytesRef> parts) {
  int64_t total = 0;
  for (const BytesRef& part : parts) {
    total += part.length;
    // The sum of a few 32-bit lengths cannot overflow 64 bits before this check stops it.
    if (total > INT32_MAX) ValueBlocks::reportTooLong(static_cast<uint64_t>(total) + blockHeaderSize);
  }
  if (total == 0) return ByteSet();
  unsigned char* out;
  ByteSet result = ValueBlocks::newByteSet(static_cast<int32_t>(total), out);
  for (const BytesRef& part : parts) {
    if (part.length == 0) continue;
    std::memcpy(out, part.data, static_cast<size_t>(part.length));
    out += part.length;
  }
  return result;
}

Text bytesToText(BytesRef bytes) {
  // Looking for the zero directly gives the same text as copying the bytes with a zero after
  // them, without the padded temporary.
  if (bytes.length == 0) return Text();
  const void* zero = std::memchr(bytes.data, 0, static_cast<size_t>(bytes.length));
  const int32_t length =
      zero != nullptr ? static_cast<int32_t>(static_cast<const unsigned char*>(zero) - bytes.data) : bytes.length;
  if (length == 0) return Text();
  char* chars;
  Text result = ValueBlocks::newText(length, chars);
  std::memcpy(chars, bytes.data, static_cast<size_t>(length));
  return result;
}
