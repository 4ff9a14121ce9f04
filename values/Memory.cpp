/*
 * Routes block requests and releases through replaceable function pointers, which start out as
 * malloc, free and a handler that prints and exits. A null from the allocator leads obtainBlock
 * into reportOutOfMemory, which does not return, so callers use the block unchecked. The pointers
 * are shared by the whole program, so a swapped releaser also receives blocks obtained before the
 * swap.
 */
#include "values/Memory.h"

#include <cstdio>
#include <cstdlib>

namespace {

void* mallocBlock(size_t bytes) { return std::malloc(bytes); }
void freeBlock(void* block) { std::free(block); }

// Formats the count by hand: no allocation, and no printf length modifier that the older
// Windows C runtimes misread.
void defaultOutOfMemoryHandler(size_t requestedBytes) {
  char digits[24];
  char* p = digits + sizeof digits;
  *--p = '\0';
  // Digits come out lowest first, so they are stored backwards from the terminator: 120 is written
  // 0, 2, 1. Testing after the first digit makes a count of 0 print "0".
  do {
    *--p = static_cast<char>('0' + requestedBytes % 10);
    requestedBytes /= 10;
  } while (requestedBytes != 0);
  std::fputs("Retuscan: out of memory, ", stderr);
  std::fputs(p, stderr);
  std::fputs(" bytes requested\n", stderr);
  std::fflush(stderr);
  std::exit(-1);
}

OutOfMemoryHandler currentHandler = defaultOutOfMemoryHandler;
BlockAllocator currentAllocator = mallocBlock;
BlockReleaser currentReleaser = freeBlock;

}  // namespace

void* obtainBlock(size_t bytes) {
  // malloc(0) may legally give null, which must not read as exhaustion.
  void* block = currentAllocator(bytes == 0 ? 1 : bytes);
  if (block == nullptr) reportOutOfMemory(bytes);
  return block;
}

void releaseBlock(void* block) {
  if (block != nullptr) currentReleaser(block);
}

void reportOutOfMemory(size_t requestedBytes) {
  currentHandler(requestedBytes);
  std::abort();
}

void setOutOfMemoryHandler(OutOfMemoryHandler handler) {
  currentHandler = handler != nullptr ? handler : defaultOutOfMemoryHandler;
}

BlockAllocator setBlockAllocator(BlockAllocator allocator) {
  BlockAllocator previous = currentAllocator;
  currentAllocator = allocator != nullptr ? allocator : mallocBlock;
  return previous;
}

BlockReleaser setBlockReleaser(BlockReleaser releaser) {
  BlockReleaser previous = currentReleaser;
  currentReleaser = releaser != nullptr ? releaser : freeBlock;
  return previous;
}
