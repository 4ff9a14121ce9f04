/*
 * Finds encoder names by a linear scan over constant generated signatures, either from a file's
 * quantization tables or from a program and setting. A signature holds no names itself: firstName
 * and nameCount mark its run in encoderSignatureNames, which both lookups read.
 */
#include "scanner/evidence/EncoderSignatures.h"

#include <algorithm>

#include "scanner/evidence/EncoderSignatureTable.h"

namespace {

// Precision counts as well: equal values stored at different widths are different tables.
bool sameTable(const QuantTable& table, const SignatureTable& signature) {
  return table.sixteenBit == signature.sixteenBit && std::equal(table.values.begin(), table.values.end(), signature.values);
}

bool matches(const QuantTableSet& set, const EncoderSignature& signature) {
  // Must come first: std::equal below takes its length from the set alone, so a longer set would
  // read past componentTable.
  if (set.componentTable.size() != signature.componentCount) return false;
  if (!std::equal(set.componentTable.begin(), set.componentTable.end(), signature.componentTable)) return false;
  for (size_t i = 0; i < signature.tableCount; ++i) {
    const QuantTable* table = set.byId(signature.tables[i].id);
    if (!table || !sameTable(*table, signature.tables[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<EncoderName> matchEncoderSignature(const QuantTableSet& tables) {
  for (size_t i = 0; i < encoderSignatureCount; ++i) {
    const EncoderSignature& signature = encoderSignatures[i];
    // Each set of tables is one line of the table, so the first that matches is the only one.
    if (matches(tables, signature))
      return {encoderSignatureNames + signature.firstName,
              encoderSignatureNames + signature.firstName + signature.nameCount};
  }
  return {};
}

bool knowsSetting(std::string_view program, std::string_view setting) {
  for (size_t i = 0; i < encoderSignatureCount; ++i) {
    const EncoderSignature& signature = encoderSignatures[i];
    for (size_t n = 0; n < signature.nameCount; ++n) {
      const EncoderName& name = encoderSignatureNames[signature.firstName + n];
      // Compared byte for byte, so callers must spell the setting as the table does.
      if (name.program == program && name.setting == setting) return true;
    }
  }
  return false;
}
