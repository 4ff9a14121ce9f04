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
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat status;
    // An entry that vanished since the listing is left out, as if listed a moment later.
    if (fstatat(dirHandle, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({joined(folder, entry->d_name), kindOfMode(status.st_mode)});
  }
  const int listError = errno;
  closedir(dir);
  if (listError != 0) {
    reason = systemReason(listError);
    return false;
  }
  return true;
}

bool kindOfNamed(const NativePath& path, EntryKind& kind, std::string& reason) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    reason = systemReason(errno);
    return false;
  }
  kind = kindOfMode(status.st_mode);
  return true;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != -1) close(static_cast<int>(handle_));
}

ReadOnlyFile::Opened ReadOnlyFile::open(const NativePath& path, std::string& reason) {
  // Looked at before opening: opening a device or a pipe may itself do something.
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    reason = systemReason(errno);
    return Opened::failed;
  }
  if (!S_ISREG(status.st_mode)) return Opened::notAFile;
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (handle == -1) {
    reason = systemReason(errno);
    return Opened::failed;
  }
  handle_ = handle;
  // What was opened may not be what was looked at, if the path changed in between.
  if (fstat(handle, &status) != 0) {
    reason = systemReason(errno);
    return Opened::failed;
  }
  if (!S_ISREG(status.st_mode)) return Opened::notAFile;
  size_ = status.st_size;
  // The marker search reads from the start to the first match: read-ahead pays.
  posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return Opened::yes;
}

int64_t ReadOnlyFile::readAt(int64_t offset, unsigned char* into, int64_t length, std::string& reason) {
  int64_t done = 0;
  while (done < length) {
    const ssize_t got = pread(static_cast<int>(handle_), into + done, static_cast<size_t>(length - done),
                              static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      reason = systemReason(errno);
      return -1;
    }
    done += got;
  }
  return done;
}

std::string pathBytes(const NativePath& path) { return path; }
NativePath nativePath(std::string_view bytes) { return NativePath(bytes); }
