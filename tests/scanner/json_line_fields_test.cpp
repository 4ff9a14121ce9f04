// The fields that --skip-done reads of a row as it passes, held against nlohmann's parser of the
// whole line: the same lines accepted, the same values, whatever the line's length or the pieces it
// arrives in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scanner/walk/JsonLineFields.h"

namespace {

const std::vector<std::string> names = {"path", "size", "history"};
constexpr size_t longestKept = 64;

// What the fields should be, as a parser of the whole line gives them.
struct Parsed {
  bool accepted = false;
  std::vector<JsonLineFields::Field> fields;
};

Parsed parsedWhole(const std::string& line) {
  Parsed parsed;
  const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
  if (row.is_discarded() || !row.is_object()) return parsed;
  parsed.accepted = true;
  using Kind = JsonLineFields::Field::Kind;
  for (const std::string& name : names) {
    JsonLineFields::Field field;
    if (row.contains(name)) {
      const nlohmann::json& value = row[name];
      field.kind = Kind::other;
      if (value.is_string() && value.get<std::string>().size() <= longestKept) {
        field.kind = Kind::string;
        field.text = value.get<std::string>();
      } else if (value.is_number_integer() && !value.is_number_unsigned()) {
        field.kind = Kind::integer;
        field.integer = value.get<int64_t>();
      } else if (value.is_number_unsigned() && value.get<uint64_t>() <= INT64_MAX) {
        field.kind = Kind::integer;
        field.integer = static_cast<int64_t>(value.get<uint64_t>());
      }
    }
    parsed.fields.push_back(field);
  }
  return parsed;
}

void expectAsParsed(const std::string& line, size_t piece) {
  JsonLineFields fields(names, longestKept);
  for (size_t at = 0; at < line.size(); at += piece) fields.add(std::string_view(line).substr(at, piece));
  const Parsed parsed = parsedWhole(line);
  ASSERT_EQ(fields.end(), parsed.accepted) << line;
  if (!parsed.accepted) return;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(fields.field(i).kind, parsed.fields[i].kind) << names[i] << " in " << line;
    EXPECT_EQ(fields.field(i).text, parsed.fields[i].text) << names[i] << " in " << line;
    EXPECT_EQ(fields.field(i).integer, parsed.fields[i].integer) << names[i] << " in " << line;
  }
}

const char* const row =
    R"({"index":7,"path":"a\\xFF \"b\"\n\u00e9\ud83d\ude00","size":-12,"mtime":1.5e3,"trace":true,)"
    R"("history":[{"action":"saved","when":null}],"evidence":[],"why":false})";

TEST(JsonLineFields, LinesWrittenByHand) {
  const std::vector<std::string> lines = {
      row,
      R"(  {"path":"x","size":0}  )",
      R"({})",
      R"({"path":"p","path":"q","size":1,"size":"2"})",  // the last of a name counts
      R"({"nested":{"path":"not this one","size":3},"list":[1,[2,{"path":4}]]})",
      R"({"path":"")" + std::string(longestKept, 'x') + R"("})",
      R"({"path":")" + std::string(longestKept - 2, 'x') + R"(\u00e9"})",
      R"({"size":9223372036854775807,"path":-9223372036854775808})",
      R"({"size":9223372036854775808})",
      R"({"size":-0,"path":0.0,"history":1E+2})",
      R"({"size":123456789012345678901234567890})",
      R"({"size":01})",
      R"({"size":1.})",
      R"({"size":-})",
      R"({"size":1e})",
      R"({"size":.5})",
      R"({"path":"\ud83d"})",
      R"({"path":"\ude00"})",
      R"({"path":"\ud83dx"})",
      R"({"path":"\ud83d\u0041"})",
      R"({"path":"\x"})",
      R"({"path":"\u12g4"})",
      "{\"path\":\"tab\there\"}",
      R"({"path":"x",})",
      R"({"path" "x"})",
      R"({"path":"x"}})",
      R"({"path":"x"} x)",
      R"({"path":"x"}{})",
      R"([{"path":"x"}])",
      R"("path")",
      R"({"a":[1,2,]})",
      R"({"a":[,1]})",
      R"({"a":tru})",
      R"({"a":nul,"path":"x"})",
      R"({"a":true,"b":false,"c":null,"path":"x"})",
      R"({"path":"x")",
      R"({"path":)",
      "",
      "   ",
  };
  for (const std::string& line : lines)
    for (const size_t piece : {size_t{1}, size_t{3}, line.size() + 1}) expectAsParsed(line, piece);
}

// Rows of the scanner's with bytes changed, dropped and doubled: every way a line can go wrong near
// the fields that are read, each checked as the parser checks it.
TEST(JsonLineFields, ChangedRows) {
  std::mt19937 random(20240601);
  const std::string alphabet = "{}[]\":,\\ 0123456789-+.eEtrufalsn\"bu\\/";
  const std::string original = row;
  for (int round = 0; round < 20000; ++round) {
    std::string line = original;
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int c = 0; c < changes && !line.empty(); ++c) {
      const size_t at = random() % line.size();
      switch (random() % 3) {
        case 0: line[at] = alphabet[random() % alphabet.size()]; break;
        case 1: line.erase(at, 1); break;
        default: line.insert(at, 1, line[at]); break;
      }
    }
    expectAsParsed(line, 1 + random() % 16);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(JsonLineFields, ReadsTheFieldsAfterAValueLongerThanAnyKept) {
  // A value of 64 MiB that is not kept, then the fields: read in the pieces of a file's reads.
  const std::string longValue(64u << 20, 'x');
  JsonLineFields fields(names, longestKept);
  fields.add(R"({"history":[{"action":")");
  for (size_t at = 0; at < longValue.size(); at += 1 << 16) fields.add(std::string_view(longValue).substr(at, 1 << 16));
  fields.add(R"("}],"path":"p","size":5})");
  ASSERT_TRUE(fields.end());
  EXPECT_EQ(fields.field(0).text, "p");
  EXPECT_EQ(fields.field(1).integer, 5);
  EXPECT_EQ(fields.field(2).kind, JsonLineFields::Field::Kind::other);
  // Nesting deeper than asked for is refused, not followed.
  JsonLineFields shallow(names, longestKept, 3);
  shallow.add(R"({"a":[[{"b":1}]]})");
  EXPECT_FALSE(shallow.end());
  shallow.clear();
  shallow.add(R"({"a":[{"b":1}],"path":"p"})");
  ASSERT_TRUE(shallow.end());
  EXPECT_EQ(shallow.field(0).text, "p");
}

}  // namespace
