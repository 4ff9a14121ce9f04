/*
 * Holds the IJG quality recognition against cjpeg's own output and against hand-made tables. The
 * cjpeg tests write a small picture into a temporary folder, run the program on it, read the
 * result with readJpegStructure and pass its tables in use to the matcher, which must find the
 * quality given on the command line. The other tests need no program: they scale the Annex tables
 * with ijgTable and check either the numbers or that mixed and altered tables give at most an
 * estimate.
 */
#include "scanner/evidence/IjgQuality.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "JpegTestFiles.h"
#include "scanner/evidence/JpegStructure.h"

namespace {

// A folder of the test's own for cjpeg's files, removed with everything in it.
class TemporaryFolder {
 public:
  // mkdtemp replaces the six X's in place, so the pattern has to be a writable string. On failure
  // path_ stays empty, which the tests assert on before they use the folder.
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ijg-quality-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A picture of enough detail that no block is flat, so that cjpeg has something to quantize.
void writeSource(const std::string& path) {
  const int width = 24, height = 16;
  std::ofstream out(path, std::ios::binary);
  out << "P6 " << width << " " << height << " 255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out << char(x * 10) << char(y * 15) << char((x * y) & 0xFF);
}

// The source is written once per folder, while out.jpg is overwritten by each call. The result is
// empty when the command fails, a missing cjpeg included, because its error output is discarded.
std::string cjpeg(const TemporaryFolder& folder, const std::string& options) {
  const std::string source = folder.path() + "/source.ppm", target = folder.path() + "/out.jpg";
  if (!std::filesystem::exists(source)) writeSource(source);
  const std::string command = "cjpeg " + options + " -outfile '" + target + "' '" + source + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return fileBytes(target);
}

TEST(IjgQuality, AnnexTablesAreWhatCjpegWritesAtQuality50) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string jpeg = cjpeg(folder, "-quality 50");
  ASSERT_FALSE(jpeg.empty()) << "cjpeg (libjpeg-turbo-progs) is needed";
  const JpegStructure s = readJpegStructure(jpeg);
  // Quality 50 scales by 200 - 2 * 50 = 100 percent, so the tables in the file are the Annex ones
  // unchanged.
  ASSERT_EQ(s.quantTables.size(), 2u);
  EXPECT_EQ(s.quantTables[0].values, annexLuminanceTable());
  EXPECT_EQ(s.quantTables[1].values, annexChrominanceTable());
}

// Every quality, grey and colour, with and without -baseline, is read back as the one quality that
// cjpeg was given, whether the clamp changed the tables or not.
TEST(IjgQuality, EveryCjpegQualityRoundTrips) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const char* colour : {"", "-grayscale "})
    for (bool baseline : {false, true})
      for (int quality = 1; quality <= 100; ++quality) {
        const std::string options = colour + std::string(baseline ? "-baseline " : "") + "-quality " + std::to_string(quality);
        SCOPED_TRACE(options);
        const std::string jpeg = cjpeg(folder, options);
        ASSERT_FALSE(jpeg.empty());
        const JpegStructure s = readJpegStructure(jpeg);
        ASSERT_TRUE(s.frame);
        const QuantTableSet inUse = s.tablesInUse();
        const std::vector<IjgSetting> settings = ijgSettingsMatching(inUse);
        ASSERT_FALSE(settings.empty());
        // More than one setting may fit, as clamped and unclamped scaling agree while no value
        // passes 255, but they must all name the same quality.
        for (const IjgSetting& setting : settings) EXPECT_EQ(setting.quality, quality);
        const IjgMatch match = matchIjgQuality(inUse);
        EXPECT_EQ(match.quality, quality);
        EXPECT_EQ(match.detail.rfind("quantization tables: IJG quality " + std::to_string(quality), 0), 0u) << match.detail;
        // Without -baseline, a value above 255 makes libjpeg write 16-bit tables and an extended frame;
        // the luminance table's largest value, 121, passes 255 at quality 23.
        const bool sixteenBit = !baseline && quality <= 23;
        EXPECT_EQ(s.frame->type, sixteenBit ? 1 : 0);
        // libjpeg writes each table's precision on its own: the chrominance table's 99 passes 255 at 19.
        for (const QuantTable& table : inUse.tables)
          EXPECT_EQ(table.sixteenBit, table.id == 0 ? sixteenBit : !baseline && quality <= 19) << "table " << int(table.id);
        // From quality 24 up the largest value is 252 or less, so the tables are the same with and
        // without the clamp and neither line asks for an answer.
        if (sixteenBit) EXPECT_EQ(match.baselineClamp, false);
        if (baseline && quality <= 23) EXPECT_EQ(match.baselineClamp, true);
      }
}

TEST(IjgQuality, ScalingAsLibjpegDoesIt) {
  struct Case {
    int quality;
    bool clamp;
    uint16_t firstLuma, largestLuma;  // Table K.1's 16 and 121 scaled
  };
  // Below 50 the scale is 5000 / quality, from 50 up 200 - 2 * quality, and each value becomes
  // (value * scale + 50) / 100, at least 1. Quality 75 scales by 50: 16 gives 850 / 100 = 8 and
  // 121 gives 6100 / 100 = 61. Quality 100 scales by 0, so every value is raised to 1.
  const std::vector<Case> cases = {
      {50, true, 16, 121},   {100, true, 1, 1},     {75, true, 8, 61},  {1, true, 255, 255},
      {1, false, 800, 6050}, {23, false, 35, 263},  {24, false, 33, 252}, {10, false, 80, 605},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    const QuantValues table = ijgTable(annexLuminanceTable(), c.quality, c.clamp);
    EXPECT_EQ(table[0], c.firstLuma);
    EXPECT_EQ(table[6 * 8 + 5], c.largestLuma);
  }
}

// A table's id is its position in `values`, so componentTable refers to tables by index.
QuantTableSet setOf(std::vector<QuantValues> values, std::vector<uint8_t> componentTable) {
  QuantTableSet set;
  for (size_t i = 0; i < values.size(); ++i) set.tables.push_back({uint8_t(i), false, values[i]});
  set.componentTable = std::move(componentTable);
  return set;
}

TEST(IjgQuality, TablesOfOtherQualitiesOrEncodersGiveOnlyAnEstimate) {
  const QuantValues luma80 = ijgTable(annexLuminanceTable(), 80, true);
  const QuantValues chroma70 = ijgTable(annexChrominanceTable(), 70, true);
  QuantValues nearly80 = luma80;
  nearly80[10] += 1;
  struct Case {
    const char* name;
    QuantTableSet set;
    std::optional<int> estimate;
  };
  // The first case expects 80, the luminance table's quality, although the chrominance table was
  // made at 70. A missing table or an empty component list leaves no estimate.
  const std::vector<Case> cases = {
      {"luminance and chrominance of different qualities", setOf({luma80, chroma70}, {0, 1, 1}), 80},
      {"a luminance table one value off", setOf({nearly80}, {0}), 80},
      {"a component whose table is not there", setOf({luma80}, {0, 1, 1}), std::nullopt},
      {"no components", setOf({luma80}, {}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IjgMatch match = matchIjgQuality(c.set);
    EXPECT_FALSE(match.quality);
    EXPECT_EQ(match.estimatedQuality, c.estimate);
    if (c.estimate) EXPECT_NE(match.detail.find("not IJG's"), std::string::npos) << match.detail;
  }
}

}  // namespace
