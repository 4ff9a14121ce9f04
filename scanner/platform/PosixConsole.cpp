#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "scanner/platform/Console.h"

void prepareStandardStreams() { signal(SIGPIPE, SIG_IGN); }

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool writeText(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

bool isClosedPipe(int error) { return error == EPIPE; }
