// Scans each file named after the piece size with pieces of that size and writes, per file, the
// status, the marker's position, the hex of the two labels' bytes, the size and the kind, so that a
// script can hold small pieces against the window's whole-file verdict.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scanner/verdict/Verdict.h"

static std::string hexOf(const std::string& bytes) {
  std::string out;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    out += pair;
  }
  return out.empty() ? "-" : out;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int32_t pieceSize = std::atoi(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const Verdict v = scanFile(argv[i], pieceSize);
    std::printf("%s %d %s %s %lld %s\n", statusName(v.status), v.position, hexOf(v.tool).c_str(), hexOf(v.time).c_str(),
                static_cast<long long>(v.size), v.kind ? v.kind : "-");
  }
}
