#pragma once
// The order of the output: each path as given, a folder replaced by what lies under it.
#include <functional>
#include <vector>

#include "scanner/metadata/History.h"
#include "scanner/verdict/Verdict.h"
#include "scanner/evidence/Evidence.h"

struct WalkItem {
  NativePath path;
  uint64_t index = 0;  // the item's place in the whole walk, whichever part of it a run scans
  bool needsScan;   // a file to read; otherwise `verdict` is already whole
  Verdict verdict;
  FileMetadata metadata;           // read only when asked for
  std::vector<Evidence> evidence;  // likewise
  std::string row;                 // the row's text, where it was made beside the scan
  bool done = false;               // an earlier run read it, unchanged since: no row
};

// A named path that is a symbolic link is followed, as the window would open it; links met inside
// a folder are reported as links and not followed, so no walk can loop or leave its folder. Folders
// are walked depth first, their entries in the order of their name bytes. An empty folder gives
// nothing; one that cannot be listed gives an unreadable item of its own. The walk ends early when
// `visit` answers false.
// With `keep`, a named symbolic link is an item of its own, not followed, as in a folder: so that a
// list of the walk's items (--list-only) walks again to the same items.
void walkPaths(const std::vector<NativePath>& named, const std::function<bool(WalkItem&&)>& visit,
               NamedLink links = NamedLink::follow);
