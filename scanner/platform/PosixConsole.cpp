#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "scanner/platform/Console.h"

void prepareStandardStreams() { signal(SIGPIPE, SIG_IGN); }

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

size_t terminalColumns(std::FILE* stream) {
  if (!isTerminal(stream)) return 0;
  if (const size_t given = columnsGiven()) return given;
  winsize size{};
  // A terminal that does not say its width (a serial line) is taken for the traditional 80.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

bool writeText(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

bool isClosedPipe(int error) { return error == EPIPE; }
