/*
 * Holds matchEncoderSignature against the text of the signature table. Each data line is parsed
 * into its names and a QuantTableSet, and the matcher must give exactly those names for those
 * tables. The second test takes one line's tables, changes a single property of a copy at a time
 * and expects no name. Both tests read the text through readSignatureLines, which keeps each
 * line's number so that a failure points to its place in the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SignatureNotation.h"
#include "scanner/evidence/EncoderSignatures.h"

namespace {

struct SignatureLine {
  int number = 0;
  // programs[i] belongs to settings[i]; a line whose tables fit several programs lists them in the
  // same order in both columns.
  std::vector<std::string> programs;
  std::vector<std::string> settings;
  QuantTableSet tables;
};

std::vector<SignatureLine> readSignatureLines() {
  std::ifstream tsv(RETUSCAN_ENCODER_SIGNATURES);
  std::vector<SignatureLine> lines;
  std::string text;
  bool header = true;
  for (int number = 1; std::getline(tsv, text); ++number) {
    if (text.empty() || text[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> fields = splitOn(text, "\t");
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. The bad line is
    // reported, then skipped, so the fields below exist and the remaining lines are still tested.
    EXPECT_EQ(fields.size(), 5u) << "line " << number;
    if (fields.size() != 5) continue;
    lines.push_back({number, splitOn(fields[0], " | "), splitOn(fields[1], " | "), tableSetFromNotation(fields[2], fields[3])});
  }
  return lines;
}

std::vector<EncoderName> namesOf(const SignatureLine& line) {
  std::vector<EncoderName> names;
  for (size_t i = 0; i < line.programs.size() && i < line.settings.size(); ++i) names.push_back({line.programs[i], line.settings[i]});
  return names;
}

// Each line's tables give that line's names, all of them and no other line's: a line whose tables
// another line holds too, or that the compiled table lost, shows here.
TEST(EncoderSignatures, EveryLineOfTheTableNamesItsOwnProgramsAndNoOthers) {
  std::vector<SignatureLine> lines = readSignatureLines();
  // A file that could not be opened gives no lines either, and the loop would then pass without
  // checking anything.
  ASSERT_FALSE(lines.empty());
  for (const SignatureLine& line : lines) {
    ASSERT_EQ(line.programs.size(), line.settings.size()) << "line " << line.number;
    EXPECT_EQ(matchEncoderSignature(line.tables), namesOf(line)) << "line " << line.number;
  }
}

// Tables close to a known line's but not its own name nothing.
TEST(EncoderSignatures, TablesThatNoLineHoldsNameNothing) {
  std::vector<SignatureLine> lines = readSignatureLines();
  const SignatureLine* colour = nullptr;
  for (const SignatureLine& line : lines)
    if (line.tables.componentTable.size() == 3 && line.tables.tables.size() == 2) colour = &line;
  ASSERT_NE(colour, nullptr) << "no line of three components and two tables";
  // The unchanged tables must have a name, or the changes below would prove nothing.
  ASSERT_FALSE(matchEncoderSignature(colour->tables).empty());

  const std::vector<std::pair<const char*, std::function<void(QuantTableSet&)>>> changes = {
      {"one value one larger", [](QuantTableSet& s) { s.tables[0].values[63] += 1; }},
      {"a value of the second table changed", [](QuantTableSet& s) { s.tables[1].values[0] ^= 1; }},
      {"the same values at 16 bits", [](QuantTableSet& s) { s.tables[0].sixteenBit = !s.tables[0].sixteenBit; }},
      {"a fourth component on the first one's table", [](QuantTableSet& s) { s.componentTable.push_back(s.componentTable[0]); }},
      {"the components' tables swapped", [](QuantTableSet& s) { s.componentTable = {1, 0, 0}; }},
      {"the same tables under other ids",
       [](QuantTableSet& s) {
         // Tables and references move together, so an id of 0 becomes 2 in both and the set stays
         // consistent.
         for (QuantTable& t : s.tables) t.id = static_cast<uint8_t>(t.id + 2);
         for (uint8_t& id : s.componentTable) id = static_cast<uint8_t>(id + 2);
       }},
      {"a component naming a table that is not there", [](QuantTableSet& s) { s.tables.pop_back(); }},
      {"no components", [](QuantTableSet& s) { s.componentTable.clear(); }},
      {"nothing at all", [](QuantTableSet& s) { s = QuantTableSet{}; }},
  };
  for (const auto& [name, change] : changes) {
    QuantTableSet tables = colour->tables;
    change(tables);
    EXPECT_TRUE(matchEncoderSignature(tables).empty()) << name << " (from line " << colour->number << ")";
  }
}

}  // namespace
