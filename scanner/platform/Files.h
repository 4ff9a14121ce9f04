#pragma once
// What the scanner needs of the file system: reads at a position in a file and the entries of a
// folder. One implementation per platform; everything above it is portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A path as the platform spells it: raw bytes on POSIX systems, which need not be valid in any
// encoding; UTF-16 code units on Windows, which need not be valid UTF-16.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// The path as bytes for the output: on POSIX its own bytes; on Windows its UTF-16 as UTF-8, a lone
// surrogate given the three bytes that UTF-8's pattern gives its code (never valid UTF-8, so the
// output escapes them as it escapes a POSIX path's invalid bytes, and the path reads back whole).
std::string pathBytes(const NativePath& path);
// The inverse: a command-line argument, as the program's entry point spelt it in bytes, as a path.
NativePath nativePath(std::string_view bytes);

enum class EntryKind { file, folder, link, other };

struct FolderEntry {
  NativePath path;  // the folder's path joined with the entry's name
  EntryKind kind;   // as the entry itself is, a symbolic link (any reparse point) not followed
};

// The entries of a folder, without "." and "..", in the order the system lists them; false, with
// the system's reason, when it cannot be listed.
bool listFolder(const NativePath& folder, std::vector<FolderEntry>& entries, std::string& reason);

// What a path given by the user names, a final symbolic link followed; false, with the reason,
// when nothing can be found there.
bool kindOfNamed(const NativePath& path, EntryKind& kind, std::string& reason);

// One regular file, open for reading as the window opens it.
class ReadOnlyFile {
public:
  // `busy`: another program holds it open for writing, which the window's sharing flags refuse
  // (Windows only).
  enum class Opened { yes, notAFile, busy, failed };

  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Only regular files are opened, so that a pipe or a device is never read or waited on.
  Opened open(const NativePath& path, std::string& reason);
  int64_t size() const { return size_; }
  // Reads up to `length` bytes from `offset` on; fewer only where the file ends sooner (it may have
  // shrunk since it was opened). -1, with the reason, when the system fails the read.
  int64_t readAt(int64_t offset, unsigned char* into, int64_t length, std::string& reason);

private:
  intptr_t handle_ = -1;  // a descriptor, or a HANDLE (INVALID_HANDLE_VALUE is -1 too)
  int64_t size_ = 0;
};
