#pragma once
// Comparisons of names with ASCII letters folded, as the names of programs and PNG keywords are
// compared: writers spell them in either case, and no other letter is folded.
#include <algorithm>
#include <cctype>
#include <string_view>

inline char foldedAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

inline bool equalsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldedAscii(x) == foldedAscii(y); });
}

inline bool startsFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsFolded(text.substr(0, prefix.size()), prefix);
}

inline bool containsFolded(std::string_view text, std::string_view part) {
  if (part.empty()) return false;
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (startsFolded(text.substr(at), part)) return true;
  return false;
}
