/*
 * Opens a disk file on Windows and reads ranges of it through the handle in handle_. open tells a
 * sharing violation from other failures, refuses what is not on a disk, and records size and write
 * time. readAt needs a successful open and gives each read its own offset.
 */
#include "files/ReadOnlyFile.h"

#include <windows.h>

#include <algorithm>

#include "files/win32/SystemReason.h"

namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (handleOf(handle_) != INVALID_HANDLE_VALUE) CloseHandle(handleOf(handle_));
}

ReadOnlyFile::Opened ReadOnlyFile::open(const NativePath& path, std::string& reason, Reading reading) {
  const DWORD hint = reading == Reading::inPieces ? FILE_FLAG_SEQUENTIAL_SCAN : 0;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | hint, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    reason = systemReason(error);
    return error == ERROR_SHARING_VIOLATION ? Opened::busy : Opened::failed;
  }
  // Kept before the checks below, so that the destructor closes it on their early returns too.
  handle_ = reinterpret_cast<intptr_t>(file);
  if (GetFileType(file) != FILE_TYPE_DISK) return Opened::notAFile;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    reason = systemReason(GetLastError());
    return Opened::failed;
  }
  size_ = size.QuadPart;
  FILETIME written;
  if (!GetFileTime(file, nullptr, nullptr, &written)) {
    reason = systemReason(GetLastError());
    return Opened::failed;
  }
  // FILETIME counts from 1601; 11,644,473,600 seconds lie between its start and 1970's.
  constexpr int64_t ticksFrom1601To1970 = 116444736000000000;
  // The two halves make one 64-bit count; a file written at the very start of 1970 comes out as 0,
  // an earlier one as negative.
  modified_ = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime) -
              ticksFrom1601To1970;
  return Opened::yes;
}

bool ReadOnlyFile::readAt(int64_t offset, unsigned char* into, int64_t length, int64_t& got, std::string& reason) {
  got = 0;
  while (got < length) {
    OVERLAPPED at{};
    // The offset is split into 32-bit halves: 5 GiB, or 5368709120, is 1 in OffsetHigh and
    // 1073741824 in Offset.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset + got));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset + got) >> 32);
    DWORD read = 0;
    // ReadFile takes a 32-bit length, so a round asks for 1 GiB at the most; 3 GiB takes at least
    // three rounds.
    const DWORD asked = static_cast<DWORD>(std::min<int64_t>(length - got, 1 << 30));
    if (!ReadFile(handleOf(handle_), into + got, asked, &read, &at)) {
      const DWORD error = GetLastError();
      // With an OVERLAPPED offset, a read starting at or past the end fails with this error; here
      // it only means fewer bytes.
      if (error == ERROR_HANDLE_EOF) break;
      reason = systemReason(error);
      return false;
    }
    if (read == 0) break;
    got += read;
  }
  return true;
}
