/*
 * Reads a list's raw bytes from a named file or, for -, from standard input. open comes first and
 * stores the stream as an integer handle, which read and the destructor turn back into a FILE.
 */
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scanner/platform/Files.h"
#include "scanner/platform/ListInput.h"

namespace {

std::FILE* fileOf(intptr_t handle) { return reinterpret_cast<std::FILE*>(handle); }

}  // namespace

ListInput::~ListInput() {
  // owned_ is set only for a file opened here, so standard input stays open.
  if (owned_) std::fclose(fileOf(handle_));
}

bool ListInput::open(const std::string& path, std::string& reason) {
  std::FILE* file = stdin;
  if (path == "-") {
    // The list's own bytes: a UTF-16 list, or a line's carriage return, as a file's would be read.
    _setmode(_fileno(stdin), _O_BINARY);
  } else {
    file = openForReading(nativePath(path));
    if (file == nullptr) {
      reason = std::strerror(errno);
      return false;
    }
    owned_ = true;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool ListInput::read(char* buffer, size_t size, size_t& got, std::string& reason) {
  got = std::fread(buffer, 1, size, fileOf(handle_));
  // Nothing read without an error is the list's end: true with got 0.
  if (got == 0 && std::ferror(fileOf(handle_))) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}
