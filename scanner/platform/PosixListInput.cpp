#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scanner/platform/ListInput.h"
#include "scanner/platform/StopNotice.h"
#include "scanner/platform/StopSignals.h"

ListInput::~ListInput() {
  if (owned_) close(static_cast<int>(handle_));
}

bool ListInput::open(const std::string& path, std::string& reason) {
  if (path == "-") {
    handle_ = STDIN_FILENO;
    return true;
  }
  // A FIFO's plain open waits in the kernel for a writer, and a caught signal only restarts it;
  // opened without waiting, the wait is read()'s, in a poll that a stop wakes. A regular file
  // ignores the flag.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  handle_ = descriptor;
  owned_ = true;
  return true;
}

bool ListInput::read(char* buffer, size_t size, size_t& got, std::string& reason) {
  got = 0;
  const int descriptor = static_cast<int>(handle_);
  for (;;) {
    if (stopStatus() != 0) return true;
    // A FIFO opened before its writer reports neither data nor a hang-up until a writer has come,
    // so the poll waits for one; standard input keeps its own blocking mode, and after a poll
    // that says so, its read has bytes or the end to give.
    pollfd waits[2] = {{descriptor, POLLIN, 0}, {stopNoticeDescriptor(), POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    if (waits[1].revents != 0) return true;
    const ssize_t read = ::read(descriptor, buffer, size);
    if (read >= 0) {
      got = static_cast<size_t>(read);
      return true;
    }
    if (errno != EAGAIN && errno != EINTR) {
      reason = std::strerror(errno);
      return false;
    }
  }
}
