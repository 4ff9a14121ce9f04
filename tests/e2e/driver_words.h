// What the drivers of the end-to-end tests share: their answers as lines of UTF-8 fields, the
// class of a window, waiting on a condition, and the run of their commands.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

inline std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], length, nullptr, nullptr);
  return out;
}

// Texts go out with their line breaks, tabs and backslashes spelt, so that every answer stays one
// line of tab-separated fields.
inline std::string escaped(const std::wstring& text) {
  std::string out;
  for (char c : utf8(text)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

inline std::wstring className(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

template <typename Found>
bool waitFor(Found found, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 50) {
    if (found()) return true;
    Sleep(50);
  }
  return false;
}

// Each argument is one command, "name" or "name=argument"; the first that fails ends the run with
// status 1, after a line that names it.
template <typename Run>
int runCommands(int argc, char** argv, Run run) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t equals = word.find('=');
    const std::string command = word.substr(0, equals);
    const std::string argument = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (!run(command, argument)) {
      std::printf("failed\t%s\n", word.c_str());
      std::fflush(stdout);
      return 1;
    }
    std::fflush(stdout);
  }
  return 0;
}
