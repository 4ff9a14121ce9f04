#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/evidence/Evidence.h"

namespace {

Evidence piece(EvidenceKind kind, const char* program, const char* detail) {
  Evidence evidence;
  evidence.kind = kind;
  if (program) evidence.program = program;
  evidence.detail = detail;
  return evidence;
}

const Evidence trace = piece(EvidenceKind::trace, "Adobe Photoshop CC (Windows)", "softwareAgent=");
const Evidence created = piece(EvidenceKind::history, "Adobe Photoshop CC (Windows)", "XMP history 1 created");
const Evidence saved = piece(EvidenceKind::history, "GIMP 2.10 (Linux)", "XMP history 2 saved");
const Evidence withoutAgent = piece(EvidenceKind::history, nullptr, "XMP history 3 converted");
const Evidence exifSoftware = piece(EvidenceKind::metadata, "GIMP 2.10.34", "Exif Software");
const Evidence exifSoftwareAgain = piece(EvidenceKind::metadata, "GIMP 2.10.34", "PNG tEXt Software");
const Evidence creatorTool = piece(EvidenceKind::metadata, "Adobe Photoshop CS5 Windows", "XMP CreatorTool");
const Evidence ijg = piece(EvidenceKind::encoder, "IJG libjpeg", "quantization tables: IJG quality 95");
const Evidence unknownTables = piece(EvidenceKind::encoder, nullptr, "quantization tables: no match, about IJG quality 80");

struct SummaryCase {
  const char* name;
  std::vector<Evidence> pieces;
  const char* savedBy;  // null: none
  std::vector<std::string> editedBy;
  const char* why;
};

TEST(EvidenceSummary, SavedByComesFromTheBestSourceAndWhySaysWhichAndWhoElse) {
  const SummaryCase cases[] = {
      {"the last event that names an agent, in the history's order", {trace, created, saved, withoutAgent, exifSoftware},
       "GIMP 2.10 (Linux)", {"Adobe Photoshop CC (Windows)", "GIMP 2.10 (Linux)", "GIMP 2.10.34"},
       "history: XMP history 2 saved; also named: Adobe Photoshop CC (Windows) (XMP history 1 created), "
       "GIMP 2.10.34 (Exif Software)"},
      {"no history: the first metadata field in the file's order", {creatorTool, exifSoftware, ijg},
       "Adobe Photoshop CS5 Windows", {"Adobe Photoshop CS5 Windows", "GIMP 2.10.34"},
       "metadata: XMP CreatorTool; also named: GIMP 2.10.34 (Exif Software), IJG libjpeg (encoder)"},
      {"only the encoder", {unknownTables, ijg}, "IJG libjpeg", {}, "encoder: quantization tables: IJG quality 95"},
      {"each other program once, by the first piece that names it", {creatorTool, exifSoftware, exifSoftwareAgain, ijg},
       "Adobe Photoshop CS5 Windows", {"Adobe Photoshop CS5 Windows", "GIMP 2.10.34"},
       "metadata: XMP CreatorTool; also named: GIMP 2.10.34 (Exif Software), IJG libjpeg (encoder)"},
      {"only the trace", {trace}, "Adobe Photoshop CC (Windows)", {}, "trace: softwareAgent="},
      {"the trace names no one else", {trace, created}, "Adobe Photoshop CC (Windows)", {"Adobe Photoshop CC (Windows)"},
       "history: XMP history 1 created"},
      {"nothing names a program", {withoutAgent, unknownTables}, nullptr, {}, ""},
      {"nothing at all", {}, nullptr, {}, ""},
  };
  for (const SummaryCase& c : cases) {
    const EvidenceSummary summary = summarize(c.pieces);
    EXPECT_EQ(summary.savedBy.value_or("(none)"), c.savedBy ? c.savedBy : "(none)") << c.name;
    EXPECT_EQ(summary.editedBy, c.editedBy) << c.name;
    EXPECT_EQ(summary.why, c.why) << c.name;
    EXPECT_EQ(summary.savedByKind.has_value(), c.savedBy != nullptr) << c.name;
  }
}

TEST(EvidenceSummary, RepeatsAreGivenOnceAndLongRunsAreCut) {
  std::vector<Evidence> pieces = {exifSoftware, creatorTool, exifSoftware};
  for (int i = 0; i < 250; ++i)
    pieces.push_back(piece(EvidenceKind::metadata, ("gd-jpeg v1.0 #" + std::to_string(i)).c_str(), "JPEG comment"));
  const std::vector<Evidence> kept = withoutRepeats(pieces, 100);
  ASSERT_EQ(kept.size(), 2u + 100u);
  EXPECT_EQ(kept[0], exifSoftware);
  EXPECT_EQ(kept[1], creatorTool);
  EXPECT_EQ(*kept[2].program, "gd-jpeg v1.0 #0");
  EXPECT_EQ(kept.back().detail, "JPEG comment (150 more)");
  EXPECT_EQ(*kept.back().program, "gd-jpeg v1.0 #249");
  EXPECT_EQ(kept[100].detail, "JPEG comment");
}

}  // namespace
