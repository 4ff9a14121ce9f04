#pragma once
// Watches the storage blocks of values through the allocation seams: how many are obtained,
// of what size, how many bytes are live at most, and whether allocation should fail. Blocks
// obtained before the watch began are released normally and not counted.
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "values/ByteSet.h"
#include "values/Memory.h"
#include "values/Text.h"

// Thrown by the watch's out-of-memory handler: a handler must not return, and unwinding lets
// a test look at what the failing operation left behind.
struct OutOfMemory {
  size_t requestedBytes;
};

class BlockWatch {
public:
  BlockWatch() {
    active = this;
    previousAllocator = setBlockAllocator(allocate);
    previousReleaser = setBlockReleaser(release);
    setOutOfMemoryHandler([](size_t bytes) { throw OutOfMemory{bytes}; });
  }
  ~BlockWatch() {
    setBlockAllocator(previousAllocator);
    setBlockReleaser(previousReleaser);
    setOutOfMemoryHandler(nullptr);
    active = nullptr;
  }
  BlockWatch(const BlockWatch&) = delete;
  BlockWatch& operator=(const BlockWatch&) = delete;

  void failAllocations() { failAfter(0); }
  // The first `successes` allocations succeed, every later one fails.
  void failAfter(int successes) { allowed = successes; }

  std::vector<size_t> requestedSizes;  // every obtained block, in order
  size_t liveBytes = 0;
  size_t peakLiveBytes = 0;
  int liveBlocks() const { return static_cast<int>(live.size()); }

private:
  static void* allocate(size_t bytes) {
    BlockWatch& w = *active;
    if (w.allowed >= 0 && static_cast<int>(w.requestedSizes.size()) >= w.allowed) return nullptr;
    void* block = std::malloc(bytes);
    w.requestedSizes.push_back(bytes);
    w.live[block] = bytes;
    w.liveBytes += bytes;
    if (w.liveBytes > w.peakLiveBytes) w.peakLiveBytes = w.liveBytes;
    return block;
  }
  static void release(void* block) {
    BlockWatch& w = *active;
    auto found = w.live.find(block);
    if (found != w.live.end()) {
      w.liveBytes -= found->second;
      w.live.erase(found);
    }
    std::free(block);
  }

  static inline BlockWatch* active = nullptr;
  BlockAllocator previousAllocator;
  BlockReleaser previousReleaser;
  int allowed = -1;  // below 0: never fail
  std::unordered_map<void*, size_t> live;
};

// Exact-size values from test data, so that AddressSanitizer sees any read past their end.
inline ByteSet bytesOf(const std::string& s) { return bytesFromAddress(s.data(), static_cast<int32_t>(s.size())); }
inline Text textOf(const std::string& s) { return textFromAddress(s.c_str()); }

inline std::string contentOf(BytesRef b) {
  return b.length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.length));
}
inline std::string contentOf(TextRef t) { return std::string(t.chars, static_cast<size_t>(t.length)); }

// Names a parameterised case after its `name` field, in the characters GoogleTest allows.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.name;
    for (char& c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
    return name;
  }
};
