#pragma once
// What the scanner needs of the file system beside the file reads that it shares with the window:
// the entries of a folder, and paths as the output writes them. One implementation per platform;
// everything above it is portable.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "files/ReadOnlyFile.h"

// The path as bytes for the output: on POSIX its own bytes; on Windows its UTF-16 as UTF-8, a lone
// surrogate given the three bytes that UTF-8's pattern gives its code (never valid UTF-8, so the
// output escapes them as it escapes a POSIX path's invalid bytes, and the path reads back whole).
std::string pathBytes(const NativePath& path);
// The inverse: a command-line argument, as the program's entry point spelt it in bytes, as a path.
NativePath nativePath(std::string_view bytes);
// How the table and TSV write a path: POSIX's bytes in the escaped form of any text, or as
// Windows writes it, where a backslash is a separator and never part of a name.
enum class PathStyle { posix, windows };
extern const PathStyle pathStyle;

// A file opened for reading as a stream of bytes (a list of paths, an earlier run's rows); null, with
// errno set, where it cannot be.
std::FILE* openForReading(const NativePath& path);

enum class EntryKind { file, folder, link, other };

struct FolderEntry {
  NativePath path;  // the folder's path joined with the entry's name
  EntryKind kind;   // as the entry itself is, a symbolic link (any reparse point) not followed
};

// The entries of a folder, without "." and "..", in the order the system lists them; false, with
// the system's reason, when it cannot be listed.
bool listFolder(const NativePath& folder, std::vector<FolderEntry>& entries, std::string& reason);

// What a path given by the user names, a final symbolic link followed (or, with `keep`, given as the
// link itself, as a walk meets it); false, with the reason, when nothing can be found there.
enum class NamedLink { follow, keep };
bool kindOfNamed(const NativePath& path, EntryKind& kind, std::string& reason, NamedLink links = NamedLink::follow);
