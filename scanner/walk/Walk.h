#pragma once
// The order of the output: each path as given, a folder replaced by what lies under it.
#include <functional>
#include <vector>

#include "scanner/verdict/Verdict.h"

// What the walk yields: a path, its place, and whether it is a file to read. A link met inside a
// folder or a folder that cannot be listed is settled by the walk itself, its verdict whole.
struct WalkEntry {
  NativePath path;
  uint64_t index = 0;  // the entry's place in the whole walk, whichever part of it a run scans
  bool needsScan;      // a file to read; otherwise `verdict` is already whole
  Verdict verdict;
};

// A named path that is a symbolic link is followed, as the window would open it; links met inside
// a folder are reported as links and not followed, so no walk can loop or leave its folder. Folders
// are walked depth first, their entries in the order of their name bytes. An empty folder gives
// nothing; one that cannot be listed gives an unreadable item of its own. The walk ends early when
// `visit` answers false.
// With `keep`, a named symbolic link is an item of its own, not followed, as in a folder: so that a
// list of the walk's items (--list-only) walks again to the same items.
// With `item` (--no-recursion), a named folder is not walked but is an item of its own, "not a
// file", or unreadable where it could not be listed, as a walk would have found it: so that every
// named path is one item, which a part of --shard can count without looking at it.
enum class NamedFolder { walk, item };
void walkPaths(const std::vector<NativePath>& named, const std::function<bool(WalkEntry&&)>& visit,
               NamedLink links = NamedLink::follow, NamedFolder folders = NamedFolder::walk);
