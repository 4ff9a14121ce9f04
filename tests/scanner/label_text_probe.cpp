// Reads lines of hex digits (GBK bytes) and writes, per line, the hex of the UTF-8 that the
// scanner prints for them, so that a script can hold it against the window's reading.
#include <cstdio>
#include <iostream>
#include <string>

#include "scanner/verdict/LabelText.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string bytes;
    for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    for (unsigned char c : utf8FromLabelBytes(bytes)) std::printf("%02x", c);
    std::printf("\n");
  }
}
