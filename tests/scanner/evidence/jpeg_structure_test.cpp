/*
 * Checks what readJpegStructure reports of a JPEG up to its first scan. Stored files from several
 * encoders are compared with expectations written out in a table, byte strings put together from
 * soi, segment and sos carry chosen faults or rare features, and other files are compared with
 * what exiv2 and exiftool say of them. Faults are expected as texts in the structure's problems
 * beside whatever could still be read, so the tests look at both. Several tests go on to
 * tablesInUse and matchIjgQuality, which rely on the frame and tables found here.
 */
#include "scanner/evidence/JpegStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "scanner/Limits.h"
#include "JpegTestFiles.h"
#include "scanner/evidence/IjgQuality.h"

namespace {

using App = JpegAppSegment;

// Keeps the file's order, so one comparison shows both which segments were found and their
// sequence. A marker is its second byte alone, 0xDB for FF DB.
std::vector<uint8_t> markersOf(const JpegStructure& structure) {
  std::vector<uint8_t> markers;
  for (const JpegSegment& s : structure.segments) markers.push_back(s.marker);
  return markers;
}

// One problem that holds the words is enough, whatever others stand beside it. Empty words would
// be found in any problem, which is why the broken files' test treats them apart.
bool mentions(const JpegStructure& structure, const std::string& words) {
  for (const std::string& problem : structure.problems)
    if (problem.find(words) != std::string::npos) return true;
  return false;
}

std::string problemsOf(const JpegStructure& structure) {
  std::string all;
  for (const std::string& problem : structure.problems) all += problem + "; ";
  return all;
}

struct EncodedCase {
  const char* file;
  std::vector<uint8_t> markers;
  // The low four bits of the frame's marker: 0xC0 is type 0, 0xC2 type 2.
  uint8_t frameType;
  std::vector<std::pair<int, int>> sampling;  // each component's horizontal, vertical
  std::vector<uint8_t> componentTables;
  StandardHuffman huffman;                    // what every DHT table is: standard ones alternate by class
  std::optional<uint16_t> restartInterval;
  std::vector<App> apps;
  std::vector<std::string> comments;
  int ijgQuality;
};

// Every marker list ends at 0xDA, the first start of scan, because the walk goes no further. The
// progressive file therefore shows only the two Huffman segments before its first scan. In the
// CMYK file the fourth component shares table 0 with the first, hence {0, 1, 1, 0}.
const std::vector<EncodedCase> encodedCases = {
    {"baseline-q75.jpg",
     {0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA},
     0, {{2, 2}, {1, 1}, {1, 1}}, {0, 1, 1}, StandardHuffman::luminance, std::nullopt, {App::jfif}, {}, 75},
    {"progressive-q90.jpg",
     {0xE0, 0xDB, 0xDB, 0xC2, 0xC4, 0xC4, 0xDA},
     2, {{2, 2}, {1, 1}, {1, 1}}, {0, 1, 1}, StandardHuffman::none, std::nullopt, {App::jfif}, {}, 90},
    {"optimised-restart-q60.jpg",
     {0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDD, 0xDA},
     0, {{1, 1}, {1, 1}, {1, 1}}, {0, 1, 1}, StandardHuffman::none, 3, {App::jfif}, {}, 60},
    {"grey-q30-comments.jpg",
     {0xE0, 0xDB, 0xFE, 0xFE, 0xC0, 0xC4, 0xC4, 0xDA},
     0, {{1, 1}}, {0}, StandardHuffman::luminance, std::nullopt, {App::jfif}, {"first", "second comment"}, 30},
    {"photoshop-segments.jpg",
     {0xE1, 0xEC, 0xE1, 0xED, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA},
     0, {{2, 2}, {1, 1}, {1, 1}}, {0, 1, 1}, StandardHuffman::luminance, std::nullopt,
     {App::exif, App::ducky, App::xmp, App::photoshop, App::jfif}, {}, 85},
    {"imagemagick-cmyk-q80.jpg",
     {0xEE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA},
     0, {{2, 2}, {1, 1}, {1, 1}, {2, 2}}, {0, 1, 1, 0}, StandardHuffman::none, std::nullopt, {App::adobe}, {}, 80},
};

TEST(JpegStructure, EncodersFilesWalkedWhole) {
  for (const EncodedCase& c : encodedCases) {
    SCOPED_TRACE(c.file);
    const JpegStructure s = readJpegStructure(fixture(c.file));
    EXPECT_TRUE(s.problems.empty()) << problemsOf(s);
    EXPECT_TRUE(s.reachedScan);
    EXPECT_EQ(markersOf(s), c.markers);
    ASSERT_TRUE(s.frame);
    EXPECT_EQ(s.frame->type, c.frameType);
    EXPECT_EQ(s.frame->width, 32);
    EXPECT_EQ(s.frame->height, 16);
    std::vector<std::pair<int, int>> sampling;
    std::vector<uint8_t> tables;
    for (const JpegComponent& component : s.frame->components) {
      sampling.emplace_back(component.horizontalSampling, component.verticalSampling);
      tables.push_back(component.quantTable);
    }
    EXPECT_EQ(sampling, c.sampling);
    EXPECT_EQ(tables, c.componentTables);
    // Without a table the loop below would check nothing and still pass.
    ASSERT_FALSE(s.huffmanTables.empty());
    for (size_t i = 0; i < s.huffmanTables.size(); ++i) {
      const HuffmanTableInfo& table = s.huffmanTables[i];
      // libjpeg writes the luminance DC and AC tables, then the chrominance ones.
      const StandardHuffman expected = c.huffman == StandardHuffman::none ? StandardHuffman::none
                                       : table.id == 0                   ? StandardHuffman::luminance
                                                                         : StandardHuffman::chrominance;
      EXPECT_EQ(table.standard, expected) << "table " << i;
    }
    EXPECT_EQ(s.restartInterval, c.restartInterval);
    EXPECT_EQ(s.appSegments, c.apps);
    EXPECT_EQ(s.comments, c.comments);
    // Goes through the frame's components to their tables, so a wrong table reference or a wrong
    // zigzag order would show here as a lost quality.
    EXPECT_EQ(matchIjgQuality(s.tablesInUse()).quality, c.ijgQuality);
  }
}

TEST(JpegStructure, SegmentsOffsetsAndLengthsAsDeclared) {
  const std::string bytes = fixture("baseline-q75.jpg");
  const JpegStructure s = readJpegStructure(bytes);
  // The first segment follows the two bytes of the start of image. A length counts its own two
  // bytes but not the marker's two, so the next segment starts at offset + 2 + length: after a
  // JFIF segment at 2 of length 16 comes one at 20.
  size_t expectedOffset = 2;
  for (const JpegSegment& segment : s.segments) {
    EXPECT_EQ(segment.offset, expectedOffset) << jpegMarkerName(segment.marker);
    // The length is big-endian. The casts keep a byte of 0x80 or more from being sign-extended
    // where char is signed.
    EXPECT_EQ(segment.length, size_t(uint8_t(bytes[segment.offset + 2])) << 8 | uint8_t(bytes[segment.offset + 3]));
    expectedOffset += 2 + segment.length;
  }
  EXPECT_EQ(s.segments.at(0).length, 16u);  // JFIF's 14 bytes and the length field
}

TEST(JpegStructure, PhotoshopResourcesAndSaveForWebQuality) {
  const JpegStructure s = readJpegStructure(fixture("photoshop-segments.jpg"));
  ASSERT_TRUE(s.photoshop);
  // The two ids are listed in the file's order. The quality is in resource 0x0406, whose stored 2
  // stands for level 6, four more than the field; the Ducky quality is a separate number from
  // another segment.
  EXPECT_EQ(s.photoshop->resourceIds, (std::vector<uint16_t>{0x0404, 0x0406}));
  EXPECT_EQ(s.photoshop->qualityField, 2);
  EXPECT_EQ(s.photoshop->saveAsLevel, 6);
  EXPECT_EQ(s.duckyQuality, 72u);
}

TEST(JpegStructure, QuantizationTableStoredInZigzagIsGivenInRowOrder) {
  // The first byte holds precision 0 and table id 0. The values that follow are 1 to 64 in stored
  // order, so each value read back tells its own place in the zigzag.
  std::string stored(1, '\x00');
  for (int i = 0; i < 64; ++i) stored += static_cast<char>(i + 1);
  const JpegStructure s = readJpegStructure(soi + segment(0xDB, stored) + sos);
  ASSERT_EQ(s.quantTables.size(), 1u);
  const auto& values = s.quantTables[0].values;
  // The zigzag's first steps: (0,0), (0,1), (1,0), (2,0), (1,1), (0,2), (0,3); the last is (7,7).
  const std::vector<std::pair<int, int>> places = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {0, 3}};
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(values[places[i].first * 8 + places[i].second], i + 1);
  EXPECT_EQ(values[63], 64);
  // The first eight anti-diagonals hold 1 + 2 + ... + 8 = 36 values.
  EXPECT_EQ(values[7 * 8 + 0], 36);  // (7,0) ends the eighth anti-diagonal, going down
}

// One table as it stands inside a DQT segment, without the segment's header, so that several can
// be joined in one segment: a byte of precision and id, then 64 equal values, 65 bytes in all.
std::string table8(uint8_t id, uint8_t value) { return std::string(1, char(id)) + std::string(64, char(value)); }
std::string table16(uint8_t id, uint16_t value) {
  // The high four bits are the precision, 1 for values of two bytes, which makes the table 1 + 128
  // = 129 bytes long.
  std::string table(1, char(0x10 | id));
  for (int i = 0; i < 64; ++i) table += be16(value);
  return table;
}
// The header has 8 bits, height 16, width 32, and components of 1x1 sampling that all use table 0.
// `declared` is the length written in place of the true one, which is 8 + 3 * components: 17 for
// three. At most three components are written, while the count byte holds `components` as given.
std::string frame(uint8_t marker, int components, long declared = -1) {
  std::string body = std::string(1, '\x08') + be16(16) + be16(32) + std::string(1, char(components));
  for (int i = 1; i <= 3 && i <= components; ++i) body += std::string{char(i), '\x11', '\x00'};
  return segment(marker, body, declared);
}
std::string repeated(const std::string& part, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += part;
  return all;
}

TEST(JpegStructure, TableDefinedAgainBeforeTheScanIsTheOneInUse) {
  const JpegStructure s = readJpegStructure(soi + segment(0xDB, table8(0, 3) + table8(1, 4)) + frame(0xC0, 3) +
                                            segment(0xDB, table8(0, 5)) + sos);
  EXPECT_EQ(s.quantTables.size(), 3u);
  const QuantTableSet inUse = s.tablesInUse();
  // All three components use table 0, whose second definition replaces the first even though it
  // follows the frame header. Table 1 is kept among the three definitions but belongs to no
  // component, so it is not in use.
  EXPECT_EQ(inUse.componentTable, (std::vector<uint8_t>{0, 0, 0}));
  ASSERT_EQ(inUse.tables.size(), 1u);
  EXPECT_EQ(inUse.tables[0].values[0], 5);
}

struct BrokenCase {
  const char* name;
  std::string bytes;
  // An empty text means that the file must give no problem at all.
  const char* problem;  // words that the problems must hold
  std::function<void(const JpegStructure&)> check;  // what must still have been read
};

TEST(JpegStructure, BrokenFilesGiveWhatCouldBeReadAndSayWhatCouldNot) {
  const std::vector<BrokenCase> cases = {
      {"not a JPEG", "GIF89a", "not a JPEG", [](const JpegStructure& s) { EXPECT_TRUE(s.segments.empty()); }},
      {"a table cut short", soi + segment(0xDB, table8(0, 5)) + segment(0xDB, table8(1, 7).substr(0, 30)) + sos,
       "table 1 cut short after 29 of 64",
       [](const JpegStructure& s) {
         // Of table 1 only 30 bytes are left, its id byte and 29 values, so it is reported and not
         // kept. The whole table before it stays, and the walk still reaches the scan.
         ASSERT_EQ(s.quantTables.size(), 1u);
         EXPECT_EQ(s.quantTables[0].values[63], 5);
         EXPECT_TRUE(s.reachedScan);
       }},
      {"a table of precision 2", soi + segment(0xDB, std::string(1, '\x20') + std::string(64, 'x')) + sos,
       "precision 2", [](const JpegStructure& s) { EXPECT_TRUE(s.quantTables.empty()); }},
      {"a length that runs past the end", soi + segment(0xDB, table8(0, 9), 1000), "length of 1000 runs past the end",
       [](const JpegStructure& s) {
         ASSERT_EQ(s.quantTables.size(), 1u);  // the table itself is whole
         EXPECT_FALSE(s.reachedScan);
       }},
      {"a length below two", soi + segment(0xFE, "", 1) + segment(0xDB, table8(0, 3)) + sos, "a length of 1",
       [](const JpegStructure& s) { EXPECT_EQ(s.quantTables.size(), 1u); }},
      {"the end of image before any scan", soi + segment(0xDB, table8(0, 3)) + "\xFF\xD9" + sos,
       "end of image", [](const JpegStructure& s) { EXPECT_FALSE(s.reachedScan); }},
      {"bytes between segments", soi + "junk" + segment(0xDB, table8(0, 3)) + sos, "4 bytes outside",
       [](const JpegStructure& s) { EXPECT_EQ(s.quantTables.size(), 1u); }},
      {"16-bit tables in a baseline frame", soi + segment(0xDB, table16(0, 300)) + frame(0xC0, 1) + sos,
       "16-bit quantization table 0 in a baseline frame",
       [](const JpegStructure& s) { EXPECT_EQ(s.tablesInUse().tables.at(0).values[0], 300); }},
      {"a frame with fewer components than it declares", soi + frame(0xC0, 3, 8 + 2 + 3) + sos,
       "1 of 3 components", [](const JpegStructure& s) { EXPECT_EQ(s.frame->components.size(), 1u); }},
      {"a Huffman table cut short", soi + segment(0xC4, std::string(1, '\x00') + std::string(16, '\x01') + "ab") + sos,
       "Huffman table cut short", [](const JpegStructure& s) { EXPECT_TRUE(s.huffmanTables.empty()); }},
      {"a restart interval of one byte", soi + segment(0xDD, "\x01") + sos, "restart interval",
       [](const JpegStructure& s) { EXPECT_FALSE(s.restartInterval); }},
      {"a Photoshop resource that runs past its segment",
       soi + segment(0xED, std::string("Photoshop 3.0\0", 14) + "8BIM" + be16(0x0406) + std::string(2, '\0') +
                               be32(4000) + "ab") + sos,
       "runs past the segment", [](const JpegStructure& s) { EXPECT_FALSE(s.photoshop->qualityField); }},
      {"a Ducky record that runs past its segment",
       soi + segment(0xEC, "Ducky" + be16(2) + be16(500) + "text") + sos, "Ducky record",
       [](const JpegStructure& s) { EXPECT_FALSE(s.duckyQuality); }},
      {"20,000 tiny segments", soi + repeated(segment(0xFE, "c"), 20000) + repeated(segment(0xEF, ""), 20000) + sos, "",
       [](const JpegStructure& s) {
         // Comments beyond the limit are counted but not kept, so the listed and unlisted ones add
         // up to 20,000. The segment list does hold them all: 20,000 comments, 20,000 empty APP15
         // segments and the start of scan.
         EXPECT_EQ(s.comments.size(), Limits::jpegCommentsListed);
         EXPECT_EQ(s.comments.notListed(), 20000 - Limits::jpegCommentsListed);
         EXPECT_EQ(s.segments.size(), 40001u);
         EXPECT_TRUE(s.reachedScan);
       }},
      {"a comment of 60,000 bytes", soi + segment(0xFE, std::string(60000, 'w')) + sos, "",
       [](const JpegStructure& s) { EXPECT_EQ(s.comments[0].size(), Limits::jpegCommentBytes); }},
      {"segments without a scan", soi + segment(0xDB, table8(0, 3)), "ends before any start of scan",
       [](const JpegStructure& s) { EXPECT_EQ(s.quantTables.size(), 1u); }},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegStructure s = readJpegStructure(c.bytes);
    if (*c.problem)
      EXPECT_TRUE(mentions(s, c.problem)) << problemsOf(s);
    else
      EXPECT_TRUE(s.problems.empty()) << problemsOf(s);
    // Runs whether or not a problem was expected. An ASSERT inside the lambda leaves only the
    // lambda, so the remaining cases are still tried.
    c.check(s);
  }
}

// A frame header of `precision`, `width` and components of the given (id, sampling byte, table).
std::string frameOf(uint8_t marker, int precision, unsigned width, const std::vector<std::array<int, 3>>& components) {
  // The count byte comes from the list itself, so the header's length and count always agree and
  // only the chosen field is out of range. A sampling byte has the horizontal factor in its high
  // four bits: 0x51 is 5x1.
  std::string body = std::string(1, char(precision)) + be16(16) + be16(width) + std::string(1, char(components.size()));
  for (const auto& [id, sampling, table] : components) body += std::string{char(id), char(sampling), char(table)};
  return segment(marker, body);
}

TEST(JpegStructure, FrameHeadersTheStandardRulesOutAreNoFrame) {
  // The valid components that most cases start from, with the first sampled 2x2 and the other two
  // 1x1 on table 1, so that a refusal comes from the one field that the case changes.
  const std::vector<std::array<int, 3>> ycc = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
  struct Case {
    const char* name;
    std::string frame;
    const char* what;  // what the problem says of it
  };
  const std::vector<Case> cases = {
      {"a sampling factor of 0", frameOf(0xC0, 8, 32, {{1, 0x22, 0}, {2, 0x10, 1}, {3, 0x11, 1}}),
       "not a valid frame header (component 2's sampling factors 1x0)"},
      {"a sampling factor of 5", frameOf(0xC2, 8, 32, {{1, 0x51, 0}}), "component 1's sampling factors 5x1"},
      {"a precision of 0", frameOf(0xC0, 0, 32, ycc), "a precision of 0 bits"},
      {"a DCT precision of 16", frameOf(0xC1, 16, 32, ycc), "a precision of 16 bits"},
      {"a lossless precision of 1", frameOf(0xC3, 1, 32, ycc), "a precision of 1 bits"},
      {"a width of 0", frameOf(0xC0, 8, 0, ycc), "a width of 0"},
      {"no components", frameOf(0xC0, 8, 32, {}), "no components"},
      {"five components in a progressive frame", frameOf(0xC2, 8, 32, {ycc[0], ycc[1], ycc[2], {4, 0x11, 0}, {5, 0x11, 0}}),
       "5 components in a progressive frame"},
      {"a quantization table id of 4", frameOf(0xC0, 8, 32, {{1, 0x11, 4}}), "component 1's quantization table 4"},
      {"a header cut before its component count", segment(0xC9, std::string(1, '\x08') + be16(16)),
       "not a valid frame header (cut short before its component count)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A table stands before the frame, so that tablesInUse below is empty for want of a valid
    // frame and not for want of any table.
    const JpegStructure s = readJpegStructure(soi + segment(0xDB, table8(0, 3)) + c.frame + sos);
    EXPECT_FALSE(s.frame);
    // Tells a header that was refused from a file that has none; `frame` is empty in both.
    EXPECT_TRUE(s.invalidFrame);
    EXPECT_TRUE(mentions(s, c.what)) << problemsOf(s);
    EXPECT_TRUE(s.tablesInUse().tables.empty());
  }
  // What the standard allows is a frame: 12 bits, four components of 4x4 sampling, a 16-bit lossless
  // precision; and a valid header after one that is not.
  for (const std::string& allowed : {frameOf(0xC1, 12, 32, {{1, 0x44, 3}, {2, 0x11, 1}, {3, 0x11, 1}, {4, 0x44, 0}}),
                                     frameOf(0xC3, 16, 1, {{1, 0x11, 0}}),
                                     frameOf(0xC0, 8, 0, ycc) + frameOf(0xC0, 8, 32, ycc)}) {
    const JpegStructure s = readJpegStructure(soi + allowed + sos);
    ASSERT_TRUE(s.frame) << problemsOf(s);
    // The expected count follows from which header was kept: one component for the lossless frame,
    // four for the 12-bit one, and three for the valid header that comes after the one of width 0.
    EXPECT_EQ(s.frame->components.size(), s.frame->type == 3 ? 1u : s.frame->precision == 12 ? 4u : 3u);
  }
}

TEST(JpegStructure, ArithmeticConditioningTablesAreSeen) {
  const std::vector<std::array<int, 3>> grey = {{1, 0x11, 0}};
  // Arithmetic coding alone does not set the flag; it takes a conditioning segment.
  EXPECT_FALSE(readJpegStructure(soi + frameOf(0xC9, 8, 32, grey) + sos).conditioningTables);
  const JpegStructure s = readJpegStructure(soi + frameOf(0xC9, 8, 32, grey) + segment(0xCC, "\x00\x10\x10\x05") + sos);
  EXPECT_TRUE(s.conditioningTables);
  EXPECT_TRUE(s.problems.empty()) << problemsOf(s);
  ASSERT_TRUE(s.frame);
  EXPECT_TRUE(isArithmeticCoding(s.frame->type));
  // Types 4, 8 and 12 are in neither list, since 0xC4, 0xC8 and 0xCC are not frame headers: the
  // first defines Huffman tables, the second is reserved and the third sets arithmetic
  // conditioning.
  for (const uint8_t type : {0, 1, 2, 3, 5, 6, 7}) EXPECT_FALSE(isArithmeticCoding(type)) << int(type);
  for (const uint8_t type : {9, 10, 11, 13, 14, 15}) EXPECT_TRUE(isArithmeticCoding(type)) << int(type);
}

TEST(JpegStructure, ProblemsOfEveryTinySegmentAreCounted) {
  const JpegStructure s = readJpegStructure(soi + repeated(segment(0xDD, "x"), 20000) + sos);
  // A restart interval needs two bytes, so each of these segments gives one problem. The list
  // stays short, but what it leaves out is counted exactly.
  EXPECT_EQ(s.problems.size() + s.problems.notListed(), 20000u);
  EXPECT_LE(s.problems.size(), 100u);
}

// The real pictures of tests/e2e/real_pictures.tsv, where they have been fetched.
std::string realPicture(const std::string& name) {
  // The pictures lie in the build folder, four levels up from the fixtures. A picture that is not
  // there gives an empty path, which the callers take as not fetched.
  const std::filesystem::path path = std::filesystem::path(RETUSCAN_EVIDENCE_FIXTURES) / "../../../../build/real-pictures" / name;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

// Returns what the command prints to standard output, without the line breaks and spaces at its
// end. The exit status is not kept, so a command that fails silently and one with nothing to say
// both give an empty text. The unique_ptr calls pclose only if popen gave a pipe.
std::string commandOutput(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

TEST(JpegStructure, RealPicturesPhotoshopQualitiesAsExifToolReadsThem) {
  struct RealCase {
    const char* name;
    std::optional<uint32_t> saveForWeb;  // what ExifTool's verbose listing gives as the Ducky Quality
    bool hasSaveAs;
  };
  const std::vector<RealCase> cases = {
      {"ps-kytos-cern.jpg", 60, false},
      {"ps-darkfire-bg.jpg", 83, false},
      {"powerexif-sample1.jpg", std::nullopt, true},
      {"lightroom-landscape.jpg", std::nullopt, false},
  };
  if (realPicture(cases[0].name).empty()) GTEST_SKIP() << "the real pictures have not been fetched";
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = realPicture(c.name);
    const JpegStructure s = readJpegStructure(fileBytes(path));
    EXPECT_TRUE(s.problems.empty()) << problemsOf(s);
    EXPECT_EQ(s.duckyQuality, c.saveForWeb);
    // With -s3 exiftool prints the bare value, without the tag's name, so it can be compared as
    // text.
    const std::string exiftool = commandOutput("exiftool -s3 -PhotoshopQuality '" + path + "'");
    if (c.hasSaveAs) {
      ASSERT_TRUE(s.photoshop && s.photoshop->saveAsLevel);
      // A missing exiftool gives an empty text and fails here, which gives weight to the empty
      // answers expected of the other pictures.
      EXPECT_EQ(std::to_string(*s.photoshop->saveAsLevel), exiftool);
    } else {
      EXPECT_EQ(exiftool, "");
      EXPECT_FALSE(s.photoshop && s.photoshop->qualityField);
    }
  }
}

// Exiv2's own listing of the segments (exiv2 -pS), as (offset, marker, length), the length 0 where it gives none.
std::vector<JpegSegment> exiv2Segments(const std::string& path) {
  std::vector<JpegSegment> segments;
  std::istringstream listing(commandOutput("exiv2 -pS '" + path + "'"));
  for (std::string line; std::getline(listing, line);) {
    unsigned long offset = 0, marker = 0, length = 0;
    char name[16];
    // A row such as "2 | 0xffe0 APP0 | 16" fills all four fields. A heading does not start with a
    // number and fills none, and a row without a length fills three. The width of 15 leaves room
    // for the terminating zero in name[16].
    const int fields = std::sscanf(line.c_str(), " %lu | 0x%lx %15s | %lu", &offset, &marker, name, &length);
    // The start of image is dropped because readJpegStructure does not list it; with it, the two
    // lists would be one apart throughout.
    if (fields >= 3 && marker != 0xFFD8) segments.push_back({uint8_t(marker & 0xFF), offset, fields == 4 ? length : 0});
  }
  return segments;
}

TEST(JpegStructure, SegmentsAreThoseThatExiv2Lists) {
  std::vector<std::string> paths;
  for (const EncodedCase& c : encodedCases) paths.push_back(std::string(RETUSCAN_EVIDENCE_FIXTURES) + "/jpeg/" + c.file);
  // Fetched pictures only add to the fixtures, so the test has files to compare even where none
  // have been fetched.
  for (const char* name : {"ps-kytos-cern.jpg", "ps-darkfire-bg.jpg", "powerexif-sample1.jpg", "lightroom-landscape.jpg",
                           "gimp-gdata-photo.jpg", "shotwell-variety-kde.jpg"})
    if (!realPicture(name).empty()) paths.push_back(realPicture(name));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::vector<JpegSegment> expected = exiv2Segments(path);
    ASSERT_FALSE(expected.empty()) << "exiv2 is needed";
    // The vector has to own its segments, since the JpegStructure they are taken from is gone at
    // the end of this statement.
    const std::vector<JpegSegment> walked = readJpegStructure(fileBytes(path)).segments.items();
    // Stops at a difference in number, because the loop uses the same index in both lists.
    ASSERT_EQ(walked.size(), expected.size());
    for (size_t i = 0; i < walked.size(); ++i) {
      EXPECT_EQ(walked[i].offset, expected[i].offset) << i;
      EXPECT_EQ(walked[i].marker, expected[i].marker) << i;
      if (walked[i].marker != 0xDA) EXPECT_EQ(walked[i].length, expected[i].length) << i;
    }
  }
}

TEST(JpegStructure, RealPicturesIjgQualities) {
  // The reading of ps-darkfire-bg.jpg: IJG tables at quality 95 beside Save for Web's 83.
  const std::string path = realPicture("ps-darkfire-bg.jpg");
  if (path.empty()) GTEST_SKIP() << "the real pictures have not been fetched";
  const IjgMatch match = matchIjgQuality(readJpegStructure(fileBytes(path)).tablesInUse());
  // An estimate alone leaves `quality` empty and would fail here, so this asks for an exact match
  // of the tables.
  EXPECT_EQ(match.quality, 95) << match.detail;
}

}  // namespace
