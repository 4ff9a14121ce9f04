#include "scanner/Walk.h"

#include <algorithm>

namespace {

WalkItem settled(const NativePath& path, ReadStatus status, std::string reason = {}) {
  WalkItem item{path, false, {}};
  item.verdict.status = status;
  item.verdict.reason = std::move(reason);
  return item;
}

void walkFolder(const NativePath& folder, const std::function<void(WalkItem&&)>& visit) {
  std::vector<FolderEntry> entries;
  std::string reason;
  if (!listFolder(folder, entries, reason)) {
    visit(settled(folder, ReadStatus::unreadable, std::move(reason)));
    return;
  }
  // Names share the folder's prefix, so sorting the joined paths sorts by the names' code units:
  // bytes on POSIX, UTF-16 units on Windows (wchar_t is unsigned there). The same order whatever
  // the file system or the user's locale.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  for (const FolderEntry& entry : entries) {
    switch (entry.kind) {
      case EntryKind::folder: walkFolder(entry.path, visit); break;
      case EntryKind::file: visit(WalkItem{entry.path, true, {}}); break;
      case EntryKind::link: visit(settled(entry.path, ReadStatus::link)); break;
      case EntryKind::other: visit(settled(entry.path, ReadStatus::notAFile)); break;
    }
  }
}

}  // namespace

void walkPaths(const std::vector<NativePath>& named, const std::function<void(WalkItem&&)>& visit) {
  for (const NativePath& path : named) {
    EntryKind kind;
    std::string reason;
    if (!kindOfNamed(path, kind, reason)) {
      visit(settled(path, ReadStatus::unreadable, std::move(reason)));
    } else if (kind == EntryKind::folder) {
      walkFolder(path, visit);
    } else {
      // Read even when not a regular file: the read says so, the same way for every path.
      visit(WalkItem{path, true, {}});
    }
  }
}
