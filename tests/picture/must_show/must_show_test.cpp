// The must-show table held against what the box shows today: every row's picture must decode, with
// the row's drops, to the row's kind and size and, for an animation, play as the row says; and every
// picture of a source that shows must have its row, so that the table cannot fall behind what the
// tests hold. A picture that stops showing, or shows otherwise, fails here, whatever the tests of
// its decoder say.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MustShowTable.h"
#include "PictureSources.h"
#include "picture/DecodeStatus.h"

namespace fs = std::filesystem;

namespace {

const PictureFolders folders{RETUSCAN_PROJECT_ROOT, RETUSCAN_REAL_PICTURES, RETUSCAN_GENERATED_PICTURES,
                             RETUSCAN_MUST_SHOW_TABLES};
const fs::path tablePath = folders.tables / "must_show.tsv";
const char* const addRows = "scripts/add-must-show-rows.py adds what shows and has no row";

std::optional<std::string> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* dropName(bool animate) { return animate ? "animate on" : "animate off"; }

// The fixtures meant to be refused, each of which must be there.
std::set<std::string> presentMeantToBeRefused() {
  const std::set<std::string> paths = meantToBeRefused(folders);
  EXPECT_TRUE(fs::is_regular_file(folders.tables / "meant_to_be_refused.tsv"))
      << folders.tables / "meant_to_be_refused.tsv" << " cannot be found";
  for (const std::string& path : paths)
    EXPECT_TRUE(fs::is_regular_file(folders.projectRoot / path)) << "meant_to_be_refused.tsv lists " << path
                                                                 << ", which is not there";
  return paths;
}

// What one drop of the file shows against the rows that hold for it; a drop that shows and no row
// holds for is reported with the row that would hold.
void expectDrop(const std::string& source, const std::string& path, const std::string& bytes, bool animate,
                const std::vector<const MustShowRow*>& rows, bool exempt) {
  ShownPicture shown;
  const DecodeStatus status = showPicture(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())), animate, shown);
  const MustShowRow now{source, path, animate ? "on" : "off", shown};
  int holding = 0;
  for (const MustShowRow* row : rows) {
    if (!holdsForAnimate(*row, animate)) continue;
    ++holding;
    const std::string where = "must_show.tsv:" + std::to_string(row->line) + " (" + path + ", " + dropName(animate) + ")";
    if (status != DecodeStatus::decoded)
      ADD_FAILURE() << where << " shows nothing: " << statusName(status) << "\n  the row: " << formatMustShowRow(*row);
    else if (!(shown == row->shown))
      ADD_FAILURE() << where << " shows otherwise\n  the row: " << formatMustShowRow(*row)
                    << "\n  now:     " << formatMustShowRow(now);
  }
  if (holding > 1) ADD_FAILURE() << path << ", " << dropName(animate) << ": " << holding << " rows hold for the drop";
  if (holding == 0 && status == DecodeStatus::decoded && !exempt)
    ADD_FAILURE() << path << " shows with " << dropName(animate) << " and has no row; " << addRows << ":\n  "
                  << formatMustShowRow(now);
}

// Every row of `source`, and every file of it that shows, each with both drops.
void expectSourceShows(const std::string& source, const std::set<std::string>& exempt = {}) {
  std::string error;
  const std::vector<MustShowRow> table = readMustShowTable(tablePath, error);
  ASSERT_TRUE(error.empty()) << error;
  std::map<std::string, std::vector<const MustShowRow*>> rowsOf;
  for (const std::string& path : pathsOf(folders, source)) rowsOf[path];
  for (const MustShowRow& row : table)
    if (row.source == source) rowsOf[row.path].push_back(&row);
  for (const auto& [path, rows] : rowsOf) {
    const bool isExempt = exempt.count(path) != 0;
    if (isExempt && !rows.empty()) ADD_FAILURE() << path << " has rows and is meant to be refused";
    const std::optional<std::string> bytes = bytesOf(fileOf(folders, source, path));
    if (!bytes) {
      if (rows.empty()) ADD_FAILURE() << source << " " << path << " is not there";
      for (const MustShowRow* row : rows)
        ADD_FAILURE() << "must_show.tsv:" << row->line << ": " << fileOf(folders, source, path) << " is not there";
      continue;
    }
    for (const bool animate : {false, true}) expectDrop(source, path, *bytes, animate, rows, isExempt);
  }
}

TEST(MustShow, Fixtures) { expectSourceShows("fixture", presentMeantToBeRefused()); }

// What scripts/fetch-real-pictures.sh fetches from Debian's packages; scripts/test.sh fetches them
// before the tests.
TEST(MustShow, RealPictures) {
  if (!fs::is_directory(folders.realPictures))
    GTEST_SKIP() << "the real pictures are not fetched: scripts/fetch-real-pictures.sh build/real-pictures";
  expectSourceShows("real");
}

// Written by make_generated.sh, which ctest runs before this as picture_must_show_generated_made.
TEST(MustShow, Generated) {
  ASSERT_TRUE(fs::is_directory(folders.generated))
      << folders.generated << " is missing: make_generated.sh writes it";
  expectSourceShows("generated");
}

}  // namespace
