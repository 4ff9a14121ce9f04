// Matches arbitrary sets of tables against the encoder signature table: component lists naming ids
// that no table has, several tables under one id, more components than JPEG allows. A set either
// names nothing or names programs and settings that are there, and naming it again gives the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scanner/evidence/EncoderSignatures.h"
#include "values/ByteReader.h"

namespace {

// Bytes as a set of tables: a count of components and their table ids, then a count of tables, each
// an id, a precision (its low bit) and 64 values of that precision.
QuantTableSet tableSetOf(ByteReader& bytes) {
  QuantTableSet set;
  for (uint8_t count = bytes.u8() % 6; count > 0 && !bytes.failed(); --count) set.componentTable.push_back(bytes.u8());
  for (uint8_t count = bytes.u8() % 6; count > 0 && !bytes.failed(); --count) {
    QuantTable table;
    table.id = bytes.u8();
    table.sixteenBit = bytes.u8() & 1;
    for (uint16_t& value : table.values) value = table.sixteenBit ? bytes.u16be() : bytes.u8();
    set.tables.push_back(table);
  }
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader bytes(data, size);
  QuantTableSet set = tableSetOf(bytes);
  std::vector<EncoderName> names = matchEncoderSignature(set);
  for (const EncoderName& name : names)
    if (name.program.empty() || name.setting.empty()) std::abort();
  if (matchEncoderSignature(set) != names) std::abort();
  return 0;
}
