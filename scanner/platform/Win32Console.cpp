#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "scanner/platform/Console.h"

namespace {

HANDLE consoleOf(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The progress line redraws itself with terminal controls, which a console then follows.
  if (HANDLE console = consoleOf(stderr)) {
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

bool isTerminal(std::FILE* stream) { return consoleOf(stream) != nullptr; }

size_t terminalColumns(std::FILE* stream) {
  HANDLE console = consoleOf(stream);
  if (console == nullptr) return 0;
  if (const size_t given = columnsGiven()) return given;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return 80;
  // A console moves to the next line as soon as a line fills its last column, so a line of the
  // window's whole width would leave an empty line after it.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 1 ? static_cast<size_t>(columns - 1) : 80;
}

bool writeText(std::FILE* stream, std::string_view utf8) {
  HANDLE console = consoleOf(stream);
  if (console == nullptr || utf8.empty()) return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  // A console takes a line feed alone as a new line.
  std::fflush(stream);
  DWORD written;
  return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) && written == wide.size();
}

// A pipe whose reader has closed it fails WriteFile with ERROR_NO_DATA, ERROR_BROKEN_PIPE once it is
// gone, or under Wine ERROR_PIPE_NOT_CONNECTED; the CRT keeps that code beside the errno it maps it
// to, which is EINVAL for all but the second.
bool isClosedPipe(int error) {
  return error == EPIPE || _doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE ||
         _doserrno == ERROR_PIPE_NOT_CONNECTED;
}
