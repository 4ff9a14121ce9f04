#pragma once
// The kinds of file whose metadata the scanner reads its own way, told by their first bytes.
#include <string_view>

inline bool isJpeg(std::string_view start) { return start.size() >= 2 && start[0] == '\xFF' && start[1] == '\xD8'; }

inline bool isPng(std::string_view start) { return start.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }

inline bool isWebp(std::string_view start) {
  return start.size() >= 12 && start.substr(0, 4) == "RIFF" && start.substr(8, 4) == "WEBP";
}
