#pragma once
// What the scanner needs of the file system: a read-only view of a file's bytes and the entries of
// a folder. One implementation per platform; everything above it is portable.
#include <cstdint>
#include <string>
#include <vector>

// A path as the platform spells it: raw bytes on POSIX systems, which need not be valid in any
// encoding.
using NativePath = std::string;

enum class EntryKind { file, folder, link, other };

struct FolderEntry {
  NativePath path;  // the folder's path joined with the entry's name
  EntryKind kind;   // as the entry itself is, a symbolic link not followed
};

// The entries of a folder, without "." and "..", sorted by the bytes of their names; false, with
// the system's reason, when it cannot be listed.
bool listFolder(const NativePath& folder, std::vector<FolderEntry>& entries, std::string& reason);

// What a path given by the user names, a final symbolic link followed; false, with the reason,
// when nothing can be found there.
bool kindOfNamed(const NativePath& path, EntryKind& kind, std::string& reason);

// One regular file, open for reading, and the view of its bytes once mapped.
class ReadOnlyFile {
public:
  enum class Opened { yes, notAFile, failed };

  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Only regular files are opened, so that a pipe or a device is never read or waited on.
  Opened open(const NativePath& path, std::string& reason);
  int64_t size() const { return size_; }
  // A view of the first `length` bytes, valid while this object lives; null, with the reason, when
  // the platform cannot give one.
  const unsigned char* view(int64_t length, std::string& reason);

private:
  int handle_ = -1;
  int64_t size_ = 0;
  void* mapped_ = nullptr;
  int64_t mappedLength_ = 0;
};
