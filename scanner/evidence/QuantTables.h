#pragma once
// A JPEG's quantization tables as its DQT segments define them, in the form in which they are compared
// with what an encoder writes: each table's 64 values in natural (row-major) order, not in the zigzag
// order in which a DQT segment stores them.
#include <array>
#include <cstdint>
#include <vector>

struct QuantTable {
  uint8_t id = 0;             // 0 to 3, the destination that a frame's components name
  bool sixteenBit = false;    // a precision of 16 bits (only extended and progressive frames allow it)
  std::array<uint16_t, 64> values{};
  bool operator==(const QuantTable& other) const {
    return id == other.id && sixteenBit == other.sixteenBit && values == other.values;
  }
};

// The tables that a picture's components use, in the order of the frame's components: for the usual
// colour picture the luminance table, then the chrominance table for each of Cb and Cr.
struct QuantTableSet {
  std::vector<QuantTable> tables;      // each table that the frame uses, once, by id
  std::vector<uint8_t> componentTable;  // for each component of the frame, the id of its table

  // The table of id `id`, or null where the set has none.
  const QuantTable* byId(uint8_t id) const {
    for (const QuantTable& table : tables)
      if (table.id == id) return &table;
    return nullptr;
  }
};
