/*
 * Lists folders and tells the kinds of entries through POSIX calls, with paths kept as plain
 * bytes. A listing takes an entry's kind from readdir where it is given and from the entry's mode
 * otherwise; either way a link stays a link. Failures come back as false with strerror's text in
 * `reason`.
 */
#include "scanner/platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string systemReason(int error) { return std::strerror(error); }

EntryKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// "a" and "b" give "a/b", while "/" and "b" give "/b" without a doubled slash.
NativePath joined(const NativePath& folder, const char* name) {
  NativePath path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path += name;
}

}  // namespace

bool listFolder(const NativePath& folder, std::vector<FolderEntry>& entries, std::string& reason) {
  entries.clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    reason = systemReason(errno);
    return false;
  }
  const int dirHandle = dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Cleared before each call, errno tells the two apart, and a failed fstatat of the previous
    // entry is not taken for a listing error.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Most file systems tell the kind in the listing itself, which saves a stat of every entry.
    const EntryKind listed = entry->d_type == DT_REG ? EntryKind::file
                             : entry->d_type == DT_DIR ? EntryKind::folder
                             : entry->d_type == DT_LNK ? EntryKind::link
                                                       : EntryKind::other;
    if (entry->d_type != DT_UNKNOWN) {
      entries.push_back({joined(folder, entry->d_name), listed});
      continue;
    }
    struct stat status;
    // An entry that vanished since the listing is left out, as if listed a moment later.
    if (fstatat(dirHandle, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({joined(folder, entry->d_name), kindOfMode(status.st_mode)});
  }
  // Kept before closedir, which may change errno. On an error, the entries read so far stay in
  // `entries`.
  const int listError = errno;
  closedir(dir);
  if (listError != 0) {
    reason = systemReason(listError);
    return false;
  }
  return true;
}

// A link whose target is gone fails with `follow` but is found as a link with `keep`.
bool kindOfNamed(const NativePath& path, EntryKind& kind, std::string& reason, NamedLink links) {
  struct stat status;
  if ((links == NamedLink::follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
    reason = systemReason(errno);
    return false;
  }
  kind = kindOfMode(status.st_mode);
  return true;
}

const PathStyle pathStyle = PathStyle::posix;

std::string pathBytes(const NativePath& path) { return path; }
NativePath nativePath(std::string_view bytes) { return NativePath(bytes); }

std::FILE* openForReading(const NativePath& path) { return std::fopen(path.c_str(), "rb"); }
