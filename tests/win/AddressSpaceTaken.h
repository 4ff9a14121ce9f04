// Most of the address space taken, so that no large block can be had, for as long as it lives.
#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

class AddressSpaceTaken {
 public:
  // What is left free is one block of `leftOver` bytes, beside gaps smaller than the chunks that
  // take the rest: so a block of `leftOver` can be had, and none larger than leftOver and two
  // chunks together.
  explicit AddressSpaceTaken(size_t leftOver) {
    void* kept = leftOver ? VirtualAlloc(nullptr, leftOver, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    for (void* block; (block = VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS)) != nullptr;)
      blocks_.push_back(block);
    if (kept) VirtualFree(kept, 0, MEM_RELEASE);
  }
  ~AddressSpaceTaken() {
    for (void* block : blocks_) VirtualFree(block, 0, MEM_RELEASE);
  }
  AddressSpaceTaken(const AddressSpaceTaken&) = delete;
  AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

  static constexpr size_t chunk = size_t{16} << 20;

 private:
  std::vector<void*> blocks_;
};
