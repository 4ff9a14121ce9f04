#pragma once
// One file opened for reading as the window opens a dropped file, for the window's whole-file read
// and the scanner alike: one interface, one half per system. As everywhere in the scanner, what can
// fail answers whether it did (an enum where the ways differ) and gives its reason in an argument.
#include <cstdint>
#include <string>

// A path as the platform spells it: raw bytes on POSIX systems, which need not be valid in any
// encoding; UTF-16 code units on Windows, which need not be valid UTF-16.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// The window measures a file in a signed 32-bit number: a file of 2 GiB or more, like an empty one,
// reads as no bytes at all.
constexpr int64_t largestWholeRead = INT32_MAX;

class ReadOnlyFile {
public:
  // `busy`: another program holds it open for writing, which the window's sharing refuses (Windows
  // only: POSIX has no such lock, so there a file held open for writing is read).
  enum class Opened { yes, notAFile, busy, failed };
  // How the file will be read: `inPieces` from the start to the end, which the system may read ahead for.
  enum class Reading { whole, inPieces };

  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Others may go on reading the file; on Windows none may write it while it is open, and one that
  // another program is writing is not opened at all. Only regular files are opened, so that a pipe
  // or a device is never read or waited on. `reason` is the system's word where it failed.
  Opened open(const NativePath& path, std::string& reason, Reading reading = Reading::whole);
  int64_t size() const { return size_; }
  // When the file was last written, in 100-nanosecond ticks since 1970 on either system (Windows'
  // own unit, counted from POSIX's start), so that a row written on one system compares with the other's.
  int64_t modified() const { return modified_; }
  // Reads up to `length` bytes from `offset` on, and says in `got` how many: fewer only where the
  // file ends sooner (it may have shrunk since it was opened). False, with the reason, when the
  // system fails the read.
  bool readAt(int64_t offset, unsigned char* into, int64_t length, int64_t& got, std::string& reason);

private:
  intptr_t handle_ = -1;  // a descriptor, or a HANDLE (INVALID_HANDLE_VALUE is -1 too)
  int64_t size_ = 0;
  int64_t modified_ = 0;
};
