#pragma once
// The standard streams as the scanner writes its lines to them.
#include <cstdio>
#include <string_view>

// Output in bytes, as it is written: on Windows no line feed becomes CR LF, so a redirected
// run's output is the same bytes on every platform. A write to a pipe whose reader has gone fails,
// as on Windows, rather than raise SIGPIPE, which would end the run before it could finish.
void prepareStandardStreams();
bool isTerminal(std::FILE* stream);
// UTF-8 text to a stream: as bytes to a file or a pipe; on a Windows console as wide text, which
// shows right whatever the console's code page.
// False where it was not written whole; errno then says why.
bool writeText(std::FILE* stream, std::string_view utf8);
// Whether a failed write's errno (on Windows, with the system's error that the CRT keeps beside it)
// says that the reader has closed its end of the pipe (`| head`).
bool isClosedPipe(int error);
