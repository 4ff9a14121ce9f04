#include "scanner/walk/Walk.h"

#include <algorithm>

namespace {

WalkEntry settled(const NativePath& path, ReadStatus status, std::string reason = {}) {
  WalkEntry item{path, 0, false, {}};
  item.verdict.status = status;
  item.verdict.reason = std::move(reason);
  return item;
}

// False once `visit` has asked for the walk to end.
bool walkFolder(const NativePath& folder, const std::function<bool(WalkEntry&&)>& visit) {
  std::vector<FolderEntry> entries;
  std::string reason;
  if (!listFolder(folder, entries, reason)) return visit(settled(folder, ReadStatus::unreadable, std::move(reason)));
  // Names share the folder's prefix, so sorting the joined paths sorts by the names' code units:
  // bytes on POSIX, UTF-16 units on Windows (wchar_t is unsigned there). The same order whatever
  // the file system or the user's locale.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  for (const FolderEntry& entry : entries) {
    bool goOn = true;
    switch (entry.kind) {
      case EntryKind::folder: goOn = walkFolder(entry.path, visit); break;
      case EntryKind::file: goOn = visit(WalkEntry{entry.path, 0, true, {}}); break;
      case EntryKind::link: goOn = visit(settled(entry.path, ReadStatus::link)); break;
      case EntryKind::other: goOn = visit(settled(entry.path, ReadStatus::notAFile)); break;
    }
    if (!goOn) return false;
  }
  return true;
}

// A named folder that is not walked: unreadable where a walk would have found it so.
WalkEntry unwalked(const NativePath& folder) {
  std::vector<FolderEntry> entries;
  std::string reason;
  if (!listFolder(folder, entries, reason)) return settled(folder, ReadStatus::unreadable, std::move(reason));
  return settled(folder, ReadStatus::notAFile);
}

}  // namespace

void walkPaths(const std::vector<NativePath>& named, const std::function<bool(WalkEntry&&)>& visit, NamedLink links,
               NamedFolder folders) {
  for (const NativePath& path : named) {
    EntryKind kind;
    std::string reason;
    bool goOn;
    if (!kindOfNamed(path, kind, reason, links)) {
      goOn = visit(settled(path, ReadStatus::unreadable, std::move(reason)));
    } else if (kind == EntryKind::link) {
      goOn = visit(settled(path, ReadStatus::link));
    } else if (kind == EntryKind::folder) {
      goOn = folders == NamedFolder::walk ? walkFolder(path, visit) : visit(unwalked(path));
    } else {
      // Read even when not a regular file: the read says so, the same way for every path.
      goOn = visit(WalkEntry{path, 0, true, {}});
    }
    if (!goOn) return;
  }
}
