#include "MustShowTable.h"

#include <fstream>
#include <sstream>

const char* const mustShowHeader = "source\tpath\tanimate\tshows\tkind\twidth\theight\tplays\tnote";

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline yields no field after a final tab, so a row with an empty note would count eight
  // fields; "a\tb\t" gives a and b above and the empty third here.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

bool readSize(const std::string& text, int32_t& size) {
  // Nine digits reach at most 999999999, which fits in int32_t, so stoi cannot throw; a sign or a
  // space is refused too.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  size = std::stoi(text);
  return true;
}

bool knownSource(const std::string& source) {
  return source == "fixture" || source == "real" || source == "generated";
}

bool knownAnimate(const std::string& animate) { return animate == "off" || animate == "on" || animate == "both"; }

}  // namespace

std::vector<MustShowRow> readMustShowTable(const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = path + " cannot be opened";
    return {};
  }
  std::string line;
  if (!std::getline(file, line) || line != mustShowHeader) {
    error = path + ": the first line is not the header \"" + mustShowHeader + "\"";
    return {};
  }
  std::vector<MustShowRow> rows;
  for (int number = 2; std::getline(file, line); ++number) {
    const std::vector<std::string> f = fieldsOf(line);
    MustShowRow row;
    row.line = number;
    // The count is tested first because the later tests index f. A blank line has no fields and so
    // fails the whole table.
    if (f.size() != 9 || !knownSource(f[0]) || f[1].empty() || !knownAnimate(f[2]) ||
        !readSize(f[5], row.shown.width) || !readSize(f[6], row.shown.height)) {
      error = path + ":" + std::to_string(number) + ": not a row of the table: " + line;
      return {};
    }
    row.source = f[0];
    row.path = f[1];
    row.animate = f[2];
    row.shown.shows = f[3];
    row.shown.kind = f[4];
    row.shown.plays = f[7];
    row.note = f[8];
    rows.push_back(row);
  }
  if (rows.empty()) error = path + " holds no rows";
  return rows;
}

// Nothing is escaped: a tab inside a field would read back as a tenth field and be refused.
std::string formatMustShowRow(const MustShowRow& row) {
  const ShownPicture& s = row.shown;
  return row.source + '\t' + row.path + '\t' + row.animate + '\t' + s.shows + '\t' + s.kind + '\t' +
         std::to_string(s.width) + '\t' + std::to_string(s.height) + '\t' + s.plays + '\t' + row.note;
}

bool holdsForAnimate(const MustShowRow& row, bool animate) {
  return row.animate == "both" || row.animate == (animate ? "on" : "off");
}

std::vector<MustShowRow> rowsOfWhatShows(const std::string& source, const std::string& path, BytesRef bytes) {
  ShownPicture still, animated;
  const bool stillShows = showPicture(bytes, false, still) == DecodeStatus::decoded;
  const bool animatedShows = showPicture(bytes, true, animated) == DecodeStatus::decoded;
  std::vector<MustShowRow> rows;
  // Two failed decodes must not count as the same picture, hence both flags before the comparison.
  if (stillShows && animatedShows && still == animated) {
    rows.push_back({source, path, "both", still});
    return rows;
  }
  if (stillShows) rows.push_back({source, path, "off", still});
  if (animatedShows) rows.push_back({source, path, "on", animated});
  return rows;
}
