/*
 * Opens a file and checks its size before mapOpened() maps it, giving the reason as text where a
 * step refuses.
 */
#include "scanner/platform/Files.h"

#include <cstdint>

std::string MappedFile::map(const NativePath& path) {
  std::string reason;
  switch (file_.open(path, reason)) {
    case ReadOnlyFile::Opened::yes: break;
    case ReadOnlyFile::Opened::notAFile: return "not a regular file";  // never map a pipe or a device
    case ReadOnlyFile::Opened::busy:
    case ReadOnlyFile::Opened::failed: return reason;
  }
  // Neither mmap nor CreateFileMapping maps a file of zero bytes.
  if (file_.size() == 0) return "empty file";
  if (static_cast<uint64_t>(file_.size()) > SIZE_MAX) return "too large to map";
  return mapOpened();
}
