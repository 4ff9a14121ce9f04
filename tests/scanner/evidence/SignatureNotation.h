/*
 * Turns the text form of quantisation tables into a QuantTableSet: the components' table ids
 * first, then each table's id, precision and values, in the order of the text. Both levels of the
 * notation are cut by splitOn.
 */
#pragma once
// encoder_signatures.tsv's notation of a set of tables (components "0,1,1"; tables "id/bits:64 values"
// joined by ';'), read back into the form in which tables are matched.
#include <sstream>
#include <string>
#include <vector>

#include "scanner/evidence/QuantTables.h"

// Keeps empty parts: "a,,b" gives three, and an empty text gives one. The separator must not be
// empty, or start would never advance.
inline std::vector<std::string> splitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size())
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

inline QuantTableSet tableSetFromNotation(const std::string& components, const std::string& tables) {
  QuantTableSet set;
  for (const std::string& id : splitOn(components, ",")) set.componentTable.push_back(static_cast<uint8_t>(std::stoi(id)));
  for (const std::string& text : splitOn(tables, ";")) {
    QuantTable table;
    std::istringstream head(text.substr(0, text.find(':')));
    // Read as ints, since extracting into a uint8_t would take the character '0' and not the
    // number.
    int id = 0, bits = 0;
    char slash = 0;
    head >> id >> slash >> bits;
    table.id = static_cast<uint8_t>(id);
    table.sixteenBit = bits == 16;
    std::vector<std::string> values = splitOn(text.substr(text.find(':') + 1), ",");
    // Values past the table's size are dropped; missing ones keep what QuantTable starts with.
    for (size_t i = 0; i < values.size() && i < table.values.size(); ++i)
      table.values[i] = static_cast<uint16_t>(std::stoi(values[i]));
    set.tables.push_back(table);
  }
  return set;
}
