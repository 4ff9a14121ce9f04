#pragma once
// The standard streams as the scanner writes its lines to them.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Output in bytes, as it is written: on Windows no line feed becomes CR LF, so a redirected
// run's output is the same bytes on every platform. A write to a pipe whose reader has gone fails,
// as on Windows, rather than raise SIGPIPE, which would end the run before it could finish.
void prepareStandardStreams();
bool isTerminal(std::FILE* stream);
// The columns of the terminal that `stream` writes to, as COLUMNS gives them where it is set, else
// as the terminal says; 0 where the stream is no terminal.
size_t terminalColumns(std::FILE* stream);

// COLUMNS where it holds a width (1 to 9999), as ls and man take it: the user's word over the terminal's.
inline size_t columnsGiven() {
  const char* text = std::getenv("COLUMNS");
  if (text == nullptr || *text == '\0' || std::strlen(text) > 4 || std::strspn(text, "0123456789") != std::strlen(text)) return 0;
  return static_cast<size_t>(std::atoi(text));
}
// UTF-8 text to a stream: as bytes to a file or a pipe; on a Windows console as wide text, which
// shows right whatever the console's code page.
// False where it was not written whole; errno then says why.
bool writeText(std::FILE* stream, std::string_view utf8);
// Whether a failed write's errno (on Windows, with the system's error that the CRT keeps beside it)
// says that the reader has closed its end of the pipe (`| head`).
bool isClosedPipe(int error);
