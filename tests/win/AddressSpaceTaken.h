// Most of the address space taken, so that no large block can be had, for as long as it lives.
#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

class AddressSpaceTaken {
 public:
  explicit AddressSpaceTaken(size_t leftOver) {
    const size_t chunk = size_t{16} << 20;
    for (void* block; (block = VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS)) != nullptr;)
      blocks_.push_back(block);
    for (size_t freed = 0; freed < leftOver && !blocks_.empty(); freed += chunk) {
      VirtualFree(blocks_.back(), 0, MEM_RELEASE);
      blocks_.pop_back();
    }
  }
  ~AddressSpaceTaken() {
    for (void* block : blocks_) VirtualFree(block, 0, MEM_RELEASE);
  }

 private:
  std::vector<void*> blocks_;
};
