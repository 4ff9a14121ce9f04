#pragma once
// The standard streams as the scanner writes its lines to them.
#include <cstdio>
#include <string_view>

// Output in bytes, as it is written: on Windows no line feed becomes CR LF, so a redirected
// run's output is the same bytes on every platform.
void prepareStandardStreams();
bool isTerminal(std::FILE* stream);
// UTF-8 text to a stream: as bytes to a file or a pipe; on a Windows console as wide text, which
// shows right whatever the console's code page.
void writeText(std::FILE* stream, std::string_view utf8);
