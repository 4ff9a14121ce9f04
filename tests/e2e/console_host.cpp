// Starts a console program in a console made for it alone, as Explorer does for a double-click or
// a drop on its icon, and answers a test's requests on standard input, one line each:
//   screen  the console's text, each line as UTF-8 with its trailing spaces cut, then a line "."
//   key     a press and release of the space bar on the console
//   state   "running", or "exited STATUS"
// With "--output FILE" first, the program's standard output is that file instead.
// It makes the console and leaves it once the program is on it: the program is then alone on it. Each
// request joins it again for its while, which the program would see as a shared console if it looked
// then; so the test asks only once the program is past its start (it has opened the files given).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver_words.h"

namespace {

// Each argument quoted as CommandLineToArgvW takes it back.
void appendQuoted(std::wstring& line, const wchar_t* argument) {
  if (!line.empty()) line += L' ';
  line += L'"';
  size_t slashes = 0;
  for (const wchar_t* c = argument; *c; ++c) {
    if (*c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(*c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    line += *c;
  }
  line.append(2 * slashes, L'\\');
  line += L'"';
}

void printScreen() {
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output, &info)) {
    std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(output, &row[0], static_cast<DWORD>(row.size()), COORD{0, y}, &read);
      std::wstring text = row.substr(0, read);
      text.erase(text.find_last_not_of(L' ') + 1);
      std::printf("%s\n", utf8(text).c_str());
    }
  }
  CloseHandle(output);
  std::puts(".");
}

void pressSpace() {
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_SPACE;
    key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC));
    key.uChar.UnicodeChar = L' ';
  }
  DWORD written;
  WriteConsoleInputW(input, records, 2, &written);
  CloseHandle(input);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  const wchar_t* outputPath = nullptr;
  if (argc > 3 && std::wcscmp(argv[1], L"--output") == 0) {
    outputPath = argv[2];
    first = 3;
  }
  if (argc <= first) return 2;
  std::wstring commandLine;
  for (int i = first; i < argc; ++i) appendQuoted(commandLine, argv[i]);
  const HANDLE saved[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  // Started from Unix pipes, a Wine program is attached to a console without a screen of its own.
  FreeConsole();
  if (!AllocConsole()) return 3;
  // A console that CreateProcess makes for a program is titled with the program's name.
  SetConsoleTitleW(argv[first]);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE file = outputPath ? CreateFileW(outputPath, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                               nullptr)
                                 : output;
  if (file == INVALID_HANDLE_VALUE) return 3;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return 3;
  // The program takes the console's streams as its own, as from a console made for it.
  SetStdHandle(STD_INPUT_HANDLE, input);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  SetStdHandle(STD_ERROR_HANDLE, output);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (outputPath) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = file;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[first], &commandLine[0], nullptr, nullptr, outputPath != nullptr, 0, nullptr, nullptr, &startup, &process))
    return 4;
  // Wine attaches the program as it starts, and a console that no process is attached to ends; so
  // this one is left once the program is on it, long before the program's own code looks at it.
  DWORD attached[2];
  while (GetConsoleProcessList(attached, 2) < 2 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
  }
  FreeConsole();
  SetStdHandle(STD_INPUT_HANDLE, saved[0]);
  SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
  SetStdHandle(STD_ERROR_HANDLE, saved[2]);
  std::puts("started");
  std::fflush(stdout);

  if (file != output) CloseHandle(file);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    const bool screen = std::strncmp(line, "screen", 6) == 0, key = std::strncmp(line, "key", 3) == 0;
    // The pipe to the test stays the CRT's, whatever the std handles are while it is attached.
    if ((screen || key) && !AttachConsole(process.dwProcessId)) {
      std::puts(screen ? "." : "not attached");
    } else if (screen) {
      printScreen();
      FreeConsole();
    } else if (key) {
      pressSpace();
      FreeConsole();
      std::puts("pressed");
    } else if (std::strncmp(line, "state", 5) == 0) {
      DWORD status = STILL_ACTIVE;
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &status))
        std::printf("exited %lu\n", status);
      else
        std::puts("running");
    }
    std::fflush(stdout);
  }
  TerminateProcess(process.hProcess, 1);
  return 0;
}
