#pragma once
// A part of one walk for one of N tasks (--shard K/N): the items whose path, as its bytes are printed,
// hashes to K modulo N, so that N tasks over the same inputs split them with every item in exactly
// one part, whichever system each runs on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/platform/Files.h"
#include "scanner/walk/Walk.h"

struct Shard {
  uint64_t index = 0;
  uint64_t count = 1;
};

// "K/N" with 0 <= K < N; false, with the reason, for anything else.
bool parseShard(std::string_view text, Shard& shard, std::string& reason);

// FNV-1a, 64 bits (Fowler, Noll and Vo's offset basis and prime).
uint64_t fnv1a64(std::string_view bytes);

inline bool inShard(std::string_view pathBytes, const Shard& shard) { return fnv1a64(pathBytes) % shard.count == shard.index; }
// FNV-1a of each of `count` texts. Each byte's step waits on the one before, so four texts are
// hashed side by side, their steps independent, which the processor runs at once.
void fnv1a64Each(const std::string_view* texts, size_t count, uint64_t* hashes);
// Whether each of the paths is of the shard, as inShard tells it, four at a time.
void markInShard(const std::vector<NativePath>& paths, size_t count, const Shard& shard, std::vector<char>& inPart);

// A POSIX path is its own bytes, hashed where it lies.
inline bool inShard(const NativePath& path, const Shard& shard) {
#ifdef _WIN32
  return inShard(std::string_view(pathBytes(path)), shard);
#else
  return inShard(std::string_view(path), shard);
#endif
}

// Each item's place in the whole walk, also where a run scans only a part of it (or none: every
// item is then of its part).
class PartOfWalk {
public:
  explicit PartOfWalk(const std::optional<Shard>& shard) : shard_(shard) {}
  const std::optional<Shard>& shard() const { return shard_; }
  // Gives the item its place; true where it is of this part.
  bool take(WalkEntry& item) {
    item.index = walked_++;
    return !shard_ || inShard(item.path, *shard_);
  }
  // An item known to be of another part, which holds its place without being made.
  void passOver() { ++walked_; }

private:
  std::optional<Shard> shard_;
  uint64_t walked_ = 0;
};

// Whether a list's line surely names no folder, told from its folder's listing, one for the many
// lines of that folder, rather than a stat of its own: so that a task of --shard passes over the
// lines of other parts at the cost of reading them, the list holding mostly files, as --list-only
// writes it. A folder's lines are walked by every task, since their entries fall into any part.
class ListedKinds {
public:
  // False where the listing cannot tell: the name is not in it (spelt otherwise, or gone), the
  // folder could not be listed, or it has too many entries to keep.
  bool surelyNoFolder(const NativePath& path);

private:
  struct Listing {
    NativePath folder;
    std::vector<NativePath> others;  // the names of its entries that are no folders, sorted
    bool kept = true;                // false where it had too many to keep, or none to give
    uint64_t used = 0;
  };
  std::vector<Listing> listings_;  // the folders of the latest lines, the least used replaced
  size_t names_ = 0;
  uint64_t uses_ = 0;
  size_t latest_ = 0;  // the place of the listing used last
};
