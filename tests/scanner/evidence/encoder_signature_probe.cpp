// Reads lines of a set of tables in the signature table's notation (components, a tab, tables) and
// writes, per line, what the compiled table names for it: "program<TAB>setting" pairs joined by " | ",
// or "none", so that a script can hold files that encoders make against it.
#include <iostream>
#include <string>

#include "SignatureNotation.h"
#include "scanner/evidence/EncoderSignatures.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cout << "none\n";
      continue;
    }
    std::vector<EncoderName> names = matchEncoderSignature(tableSetFromNotation(line.substr(0, tab), line.substr(tab + 1)));
    if (names.empty()) std::cout << "none";
    for (size_t i = 0; i < names.size(); ++i) std::cout << (i ? " | " : "") << names[i].program << '\t' << names[i].setting;
    std::cout << '\n';
  }
}
