/*
 * Opens a regular file on POSIX systems and reads ranges of it through the descriptor in handle_.
 * open checks the path before and after opening, then records size and write time. readAt needs a
 * successful open, but takes its own offset and so keeps no position between calls.
 */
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
  // O_NONBLOCK keeps this from waiting on a pipe put in the file's place since the check.
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (handle == -1) {
    reason = std::strerror(errno);
    return Opened::failed;
  }
  // Kept before the checks below, so that the destructor closes it when they fail.
  handle_ = handle;
  // What was opened may not be what was looked at, if the path changed in between.
  if (fstat(handle, &status) != 0) {
    reason = std::strerror(errno);
    return Opened::failed;
  }
  if (!S_ISREG(status.st_mode)) return Opened::notAFile;
  size_ = status.st_size;
  // 2.5 seconds after 1970 gives 20000000 + 5000000 = 25000000 ticks.
  modified_ = static_cast<int64_t>(status.st_mtim.tv_sec) * 10000000 + status.st_mtim.tv_nsec / 100;
  if (reading == Reading::inPieces) posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return Opened::yes;
}

bool ReadOnlyFile::readAt(int64_t offset, unsigned char* into, int64_t length, int64_t& got, std::string& reason) {
  got = 0;
  while (got < length) {
    const ssize_t read = pread(static_cast<int>(handle_), into + got, static_cast<size_t>(length - got),
                               static_cast<off_t>(offset + got));
    if (read == 0) break;
    if (read < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    got += read;
  }
  return true;
}
