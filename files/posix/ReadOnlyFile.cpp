#include "files/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != -1) close(static_cast<int>(handle_));
}

ReadOnlyFile::Opened ReadOnlyFile::open(const NativePath& path, std::string& reason, Reading reading) {
  // Looked at before opening: opening a device or a pipe may itself do something.
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return Opened::failed;
  }
  if (!S_ISREG(status.st_mode)) return Opened::notAFile;
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (handle == -1) {
    reason = std::strerror(errno);
    return Opened::failed;
  }
  handle_ = handle;
  // What was opened may not be what was looked at, if the path changed in between.
  if (fstat(handle, &status) != 0) {
    reason = std::strerror(errno);
    return Opened::failed;
  }
  if (!S_ISREG(status.st_mode)) return Opened::notAFile;
  size_ = status.st_size;
  if (reading == Reading::inPieces) posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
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
      reason = std::strerror(errno);
      return -1;
    }
    done += got;
  }
  return done;
}
