#pragma once
// A list of paths (--files-from) as its writer gives it: a file, a FIFO, or standard input. Where
// the list is late, a FIFO without its writer yet or a writer that has not written the next line,
// the wait ends when a stop is asked for (StopSignals.h), as the list's end would, so that the run
// still ends with the stop's status. (POSIX; on Windows the list is read as any file is.)
#include <cstddef>
#include <cstdint>
#include <string>

class ListInput {
public:
  ListInput() = default;
  ~ListInput();
  ListInput(const ListInput&) = delete;
  ListInput& operator=(const ListInput&) = delete;

  // `path` as the command line gave it, "-" for standard input; false, with the system's reason,
  // where it cannot be opened.
  bool open(const std::string& path, std::string& reason);
  // Up to `size` bytes; `got` is 0 at the list's end. False, with the reason, where it cannot be read.
  bool read(char* buffer, size_t size, size_t& got, std::string& reason);

private:
  intptr_t handle_ = -1;  // POSIX: a descriptor; Windows: a std::FILE*
  bool owned_ = false;
};
