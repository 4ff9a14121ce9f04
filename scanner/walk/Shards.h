#pragma once
// A part of one walk for one of N tasks (--shard K/N): the items whose path, as its bytes are printed,
// hashes to K modulo N, so that N tasks over the same inputs split them with every item in exactly
// one part, whichever system each runs on.
#include <cstdint>
#include <string>
#include <string_view>

struct Shard {
  uint64_t index = 0;
  uint64_t count = 1;
};

// "K/N" with 0 <= K < N; false, with the reason, for anything else.
bool parseShard(std::string_view text, Shard& shard, std::string& reason);

// FNV-1a, 64 bits (Fowler, Noll and Vo's offset basis and prime).
uint64_t fnv1a64(std::string_view bytes);

inline bool inShard(std::string_view pathBytes, const Shard& shard) { return fnv1a64(pathBytes) % shard.count == shard.index; }
