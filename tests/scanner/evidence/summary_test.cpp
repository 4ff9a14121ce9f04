/*
 * Tests how a list of evidence about a picture is boiled down to one answer: who saved it, on
 * which device, who edited it, and a text of reasons. Small builders make the pieces, shared
 * constants hold those used often, and table rows hand lists of them to summarize. The order of a
 * list matters, since the first metadata field or the last history event that names a program can
 * decide. The first table compares the whole reason text, the second only parts of it.
 * withoutRepeats is tested alone, and then in front of summarize, where its cut must lose no
 * program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <string>
#include <vector>

#include "scanner/evidence/Evidence.h"
#include "scanner/Limits.h"

namespace {

// A null program leaves that field unset, which is how evidence that names no one is built. An
// encoder piece whose detail starts with "quantization tables" gets the tables basis. Other
// encoder details, such as the Save As resource, keep the default basis until based() sets one, so
// the wording of the detail matters here.
Evidence piece(EvidenceKind kind, const char* program, const char* detail) {
  Evidence evidence;
  evidence.kind = kind;
  if (program) evidence.program = program;
  evidence.detail = detail;
  if (kind == EvidenceKind::encoder && evidence.detail.rfind("quantization tables", 0) == 0) evidence.basis = EvidenceBasis::tables;
  return evidence;
}

// Works on a copy, so a shared constant passed in stays as it was. It leaves alone the basis that
// piece() chose, which the pieces for tables rely on.
Evidence withQuality(Evidence evidence, int quality) {
  evidence.quality = quality;
  return evidence;
}

const Evidence trace = piece(EvidenceKind::trace, "Adobe Photoshop CC (Windows)", "softwareAgent=");
const Evidence created = piece(EvidenceKind::history, "Adobe Photoshop CC (Windows)", "XMP history 1 created");
const Evidence saved = piece(EvidenceKind::history, "GIMP 2.10 (Linux)", "XMP history 2 saved");
// Comes last in the history but names no agent, so the answer has to come from the event before
// it, which is saved.
const Evidence withoutAgent = piece(EvidenceKind::history, nullptr, "XMP history 3 converted");
const Evidence exifSoftware = piece(EvidenceKind::metadata, "GIMP 2.10.34", "Exif Software");
// The same program as exifSoftware under another detail: the reasons must list the name once, with
// the detail of the piece that came first.
const Evidence exifSoftwareAgain = piece(EvidenceKind::metadata, "GIMP 2.10.34", "PNG tEXt Software");
const Evidence creatorTool = piece(EvidenceKind::metadata, "Adobe Photoshop CS5 Windows", "XMP CreatorTool");
const Evidence ijg = withQuality(piece(EvidenceKind::encoder, "IJG libjpeg", "quantization tables: IJG quality 95"), 95);
// Without a program it cannot say who saved the file. Placed before ijg in a row, it must be
// passed over in favour of IJG libjpeg.
const Evidence unknownTables = piece(EvidenceKind::encoder, nullptr, "quantization tables: no match, about IJG quality 80");

// These have to be macros: the rows place them next to string literals, and only literals join
// that way into one text.
#define ED_CC "; edited: yes, Adobe Photoshop CC (Windows) (an editor) is named and the data do not contradict it"
#define ED_CS5 "; edited: yes, Adobe Photoshop CS5 Windows (an editor) is named and the data do not contradict it"

struct SummaryCase {
  const char* name;
  std::vector<Evidence> pieces;
  const char* savedBy;  // null: none
  // Names in the order in which they first appear; the comparison is sensitive to it. The rows
  // that hold only a trace or only encoder pieces expect an empty list.
  std::vector<std::string> editedBy;
  // Compared to the last character, so a change of wording in summarize has to be made here too.
  const char* why;
};

TEST(EvidenceSummary, SavedByComesFromTheBestSourceAndWhySaysWhichAndWhoElse) {
  const SummaryCase cases[] = {
      {"the last event that names an agent, in the history's order", {trace, created, saved, withoutAgent, exifSoftware},
       "GIMP 2.10 (Linux)", {"Adobe Photoshop CC (Windows)", "GIMP 2.10 (Linux)", "GIMP 2.10.34"},
       "history: XMP history 2 saved; edited: yes, Adobe Photoshop CC (Windows) (an editor) is named and the data do not "
       "contradict it; also named: Adobe Photoshop CC (Windows) (XMP history 1 created), GIMP 2.10.34 (Exif Software)"},
      {"no history: the first metadata field in the file's order", {creatorTool, exifSoftware, ijg},
       "Adobe Photoshop CS5 Windows", {"Adobe Photoshop CS5 Windows", "GIMP 2.10.34"},
       "metadata: XMP CreatorTool; the tables (IJG quality 95) are not among Adobe Photoshop CS5 Windows's known ones" ED_CS5
       "; also named: GIMP 2.10.34 (Exif Software)"},
      {"only the encoder", {unknownTables, ijg}, "IJG libjpeg", {},
       "encoder: quantization tables: IJG quality 95; libjpeg's tables, which cjpeg, ImageMagick, GraphicsMagick, "
       "Pillow, libvips, GIMP write alike; edited: re-saved, only an encoder or converter is named"},
      {"each other program once, by the first piece that names it", {creatorTool, exifSoftware, exifSoftwareAgain, ijg},
       "Adobe Photoshop CS5 Windows", {"Adobe Photoshop CS5 Windows", "GIMP 2.10.34"},
       "metadata: XMP CreatorTool; the tables (IJG quality 95) are not among Adobe Photoshop CS5 Windows's known ones" ED_CS5
       "; also named: GIMP 2.10.34 (Exif Software)"},
      {"only the trace", {trace}, "Adobe Photoshop CC (Windows)", {}, "trace: softwareAgent=; edited: no sign, no editor is named"},
      {"the trace names no one else", {trace, created}, "Adobe Photoshop CC (Windows)", {"Adobe Photoshop CC (Windows)"},
       "history: XMP history 1 created" ED_CC},
      {"nothing names a program", {withoutAgent, unknownTables}, nullptr, {}, "edited: no sign, no editor is named"},
      {"nothing at all", {}, nullptr, {}, "edited: no sign, no editor is named"},
  };
  for (const SummaryCase& c : cases) {
    const EvidenceSummary summary = summarize(c.pieces);
    // Both sides fall back to "(none)" because a null savedBy cannot be made into a string, and an
    // unset answer then shows up readably in a failure.
    EXPECT_EQ(summary.savedBy.value_or("(none)"), c.savedBy ? c.savedBy : "(none)") << c.name;
    EXPECT_EQ(summary.editedBy, c.editedBy) << c.name;
    EXPECT_EQ(summary.why, c.why) << c.name;
    // The kind of the source is set exactly when a saving program is, so a caller may test either
    // one.
    EXPECT_EQ(summary.savedByKind.has_value(), c.savedBy != nullptr) << c.name;
  }
}

TEST(EvidenceSummary, RepeatsAreGivenOnceAndLongRunsAreCut) {
  std::vector<Evidence> pieces = {exifSoftware, creatorTool, exifSoftware};
  // These 250 pieces differ only in their program, #0 to #249. None repeats another, so only the
  // limit can shorten the run.
  for (int i = 0; i < 250; ++i)
    pieces.push_back(piece(EvidenceKind::metadata, ("gd-jpeg v1.0 #" + std::to_string(i)).c_str(), "JPEG comment"));
  const std::vector<Evidence> kept = withoutRepeats(pieces, 100);
  // The second exifSoftware is dropped, which leaves two pieces, and the limit of 100 applies to
  // the long run and not to the whole list: 2 + 100. The check is fatal because the lines below
  // index into the result.
  ASSERT_EQ(kept.size(), 2u + 100u);
  EXPECT_EQ(kept[0], exifSoftware);
  EXPECT_EQ(kept[1], creatorTool);
  EXPECT_EQ(*kept[2].program, "gd-jpeg v1.0 #0");
  // The run fills kept[2] to kept[101]. 250 - 100 = 150 pieces are left out, and the last place
  // goes to the run's final piece, #249, with the count added to its detail. Keeping the final
  // piece matters to a history, where the last event decides.
  EXPECT_EQ(kept.back().detail, "JPEG comment (150 more)");
  EXPECT_EQ(*kept.back().program, "gd-jpeg v1.0 #249");
  EXPECT_EQ(kept[100].detail, "JPEG comment");
}


// Keeps the time as written. Exif's "2024:06:01 10:00:00" and XMP's "2024-05-06T07:08:09" go into
// the same field, so summarize has to read both forms to compare them.
Evidence dated(Evidence evidence, const char* when) {
  evidence.when = when;
  return evidence;
}

// Sets both fields: left out, the quality is cleared, even one that withQuality gave before. A
// piece that needs both must pass its quality here or have withQuality applied last.
Evidence based(Evidence evidence, EvidenceBasis basis, std::optional<int> quality = std::nullopt) {
  evidence.basis = basis;
  evidence.quality = quality;
  return evidence;
}

// The device role keeps a name out of the editors, though it may still be the answer to who saved
// the file.
Evidence asDevice(Evidence evidence) {
  evidence.role = ProgramRole::device;
  return evidence;
}

const Evidence psCreator = piece(EvidenceKind::metadata, "Adobe Photoshop CS6 (Windows)", "XMP CreatorTool");
// What the file states about its quality, not what its tables show. The 8 appears in the reasons
// as "its Save As 8 resource" and is held against the tables found: IJG quality 91 contradicts it,
// Photoshop's own Save As tables agree.
const Evidence saveAs8 = based(piece(EvidenceKind::encoder, "Adobe Photoshop", "Photoshop Save As quality (resource 0x0406), level 0-12"),
                               EvidenceBasis::statedQuality, 8);
const Evidence ducky60 = based(piece(EvidenceKind::encoder, "Adobe Photoshop", "Photoshop Save for Web quality (APP12 Ducky), 0-100"),
                               EvidenceBasis::statedQuality, 60);
const Evidence ijg91 = withQuality(piece(EvidenceKind::encoder, "IJG libjpeg", "quantization tables: IJG quality 91"), 91);
// One set of tables can match two programs, and the list then holds a piece for each: this one
// pairs with psSaveAs8Tables, as pillowWebHigh does with psWeb60Tables. Other evidence has to
// choose between them; without it the answer is "Pillow or Adobe Photoshop".
const Evidence pillowHigh = piece(EvidenceKind::encoder, "Pillow", "quantization tables: quality='high', 4:4:4");
const Evidence psSaveAs8Tables = piece(EvidenceKind::encoder, "Adobe Photoshop", "quantization tables: Save As quality 8");
const Evidence pillowWebHigh = piece(EvidenceKind::encoder, "Pillow", "quantization tables: quality='web_high', 4:4:4");
const Evidence psWeb60Tables = piece(EvidenceKind::encoder, "Adobe Photoshop", "quantization tables: Save for Web quality 60");
const Evidence psWeb74Tables = piece(EvidenceKind::encoder, "Adobe Photoshop", "quantization tables: Save for Web quality 74");
const Evidence pillowLow = piece(EvidenceKind::encoder, "Pillow", "quantization tables: quality='low', 4:2:0");
const Evidence gimp = piece(EvidenceKind::metadata, "GIMP 2.10", "Exif Software");
// The same quality number as plain IJG tables would carry, but in transposed order. After a GIMP
// field it means a lossless rotation by another tool, not a new encoding.
const Evidence rotated = withQuality(
    piece(EvidenceKind::encoder, "jpegtran", "quantization tables: IJG quality 90, transposed (a lossless rotation)"), 90);
const Evidence camera = asDevice(based(piece(EvidenceKind::metadata, "NIKON D5300", "Exif Make, Model"), EvidenceBasis::camera));
// Joins the camera's name in brackets, giving "NIKON D5300 (Ver.1.00)". Rows without this piece
// expect the bare "NIKON D5300".
const Evidence firmware = asDevice(piece(EvidenceKind::metadata, "Ver.1.00", "Exif Software, the camera's firmware"));
const Evidence tagger = piece(EvidenceKind::metadata, "Opanda PowerExif", "Exif Software");
const Evidence plainWriter = piece(EvidenceKind::metadata, "Plain Writer 1.0", "PNG tEXt Software");
// The words "with Photoshop's own resources" are what decides. A row with the same segments but
// without them stays undecided, since other programs write APP13 too.
const Evidence app13Shape = based(piece(EvidenceKind::encoder, nullptr, "JPEG baseline; segments APP0 JFIF, APP13 Photoshop, with Photoshop's own resources"),
                                  EvidenceBasis::shape);

// Names no program but shows editing, so the verdict becomes yes while savedBy still comes from
// the tables.
Evidence twiceCompressed() {
  Evidence content = piece(EvidenceKind::content, nullptr, "compressed at least twice; an earlier save near IJG quality 60");
  content.showsEditing = true;
  return content;
}

// Makes the verdict yes without taking the camera away by itself: on libjpeg's tables the camera
// stays the saver, and it gives way only where the tables are Photoshop's.
Evidence claimContradicted(const char* detail) {
  Evidence check = based(piece(EvidenceKind::consistency, nullptr, detail), EvidenceBasis::shape);
  check.showsEditing = true;
  return check;
}

struct ReasonCase {
  const char* name;
  std::vector<Evidence> pieces;
  const char* savedBy;  // null: none
  const char* device;   // null: none
  // A named editor is not enough for yes. GIMP beside a Pillow preset gives resaved, because the
  // tables show a later encoder, while a metadata tagger or a program of unknown kind gives
  // noSign.
  Edited edited;
  // Only these parts are looked for, so the text between them may change without breaking a row.
  std::vector<const char*> whySays;  // parts of why, in order
};

// A name in the metadata is a claim, and the tables show who encoded last. Where they agree or do
// not contradict it, the claim stands; where they do not fit, the encoder is the saver and the
// reasons say "re-encoded after". A stale claim does not spoil another that fits: with Photoshop
// CS6 and GIMP both named on IJG quality 91, GIMP is the answer.
TEST(EvidenceSummary, TheTablesAreWeighedAgainstWhatTheMetadataClaims) {
  // A metadata field beats the history only if it is strictly later once zones are applied.
  // 07:08:09.75+02:00 is 05:08:09.75 UTC, so 05:08:10Z wins by a quarter of a second. 10:00-0530
  // is 15:30 UTC and 17:00+02 is 15:00 UTC, so there the history stays, although its clock time
  // looks earlier. A date without a time gives no ground to call a time on that day newer.
  const ReasonCase cases[] = {
      {"Photoshop's Save As resource stays, the tables are IJG's: re-encoded after it", {psCreator, saveAs8, ijg91},
       "IJG libjpeg", nullptr, Edited::resaved,
       {"encoder: quantization tables: IJG quality 91; re-encoded after Adobe Photoshop CS6 (Windows) (its Save As 8 "
        "resource stays; the tables are IJG quality 91)",
        "which cjpeg, ImageMagick, GraphicsMagick, Pillow, libvips, GIMP write alike", "edited: re-saved"}},
      {"Photoshop's Save As resource and its tables agree", {psCreator, saveAs8, pillowHigh, psSaveAs8Tables},
       "Adobe Photoshop CS6 (Windows)", nullptr, Edited::yes,
       {"metadata: XMP CreatorTool; the tables agree (Adobe Photoshop's Save As quality 8)", "edited: yes"}},
      {"Photoshop's resource alone claims it", {saveAs8, ijg91}, "IJG libjpeg", nullptr, Edited::resaved,
       {"re-encoded after Adobe Photoshop (its Save As 8 resource stays; the tables are IJG quality 91)"}},
      {"tables shared by Pillow and Photoshop, decided by the Ducky record", {ducky60, pillowWebHigh, psWeb60Tables},
       "Adobe Photoshop", nullptr, Edited::yes, {"the tables agree (Adobe Photoshop's Save for Web quality 60)"}},
      {"tables shared by Pillow and Photoshop, decided by Photoshop's APP13", {pillowWebHigh, psWeb60Tables, app13Shape},
       "Adobe Photoshop", nullptr, Edited::yes, {"Photoshop's own records in the file decide"}},
      {"tables shared by Pillow and Photoshop, a tagger's APP13 of IPTC alone",
       {pillowWebHigh, psWeb60Tables,
        based(piece(EvidenceKind::encoder, nullptr, "JPEG baseline; segments APP0 JFIF, APP13 Photoshop"), EvidenceBasis::shape)},
       "Pillow or Adobe Photoshop", nullptr, Edited::resaved, {"nothing else in the file decides"}},
      {"tables shared by Pillow and Photoshop, nothing to decide", {pillowWebHigh, psWeb60Tables},
       "Pillow or Adobe Photoshop", nullptr, Edited::resaved,
       {"the tables are Pillow's quality='web_high', 4:4:4 and Adobe Photoshop's Save for Web quality 60; nothing else"}},
      {"GIMP named, the tables are a Pillow preset", {gimp, pillowLow}, "Pillow", nullptr, Edited::resaved,
       {"re-encoded after GIMP 2.10 (it writes libjpeg's tables; the tables are Pillow's quality='low', 4:2:0)"}},
      {"a stale Photoshop field beside GIMP, which writes the tables found", {psCreator, gimp, saveAs8, ijg91},
       "GIMP 2.10", nullptr, Edited::yes, {"re-encoded after Adobe Photoshop CS6 (Windows)", "GIMP 2.10 is named and writes these tables"}},
      {"GIMP's tables rotated by jpegtran", {gimp, rotated}, "jpegtran", nullptr, Edited::yes,
       {"rotated or transposed losslessly after GIMP 2.10 (its tables, IJG quality 90, transposed"}},
      {"the camera's own file", {camera, firmware, ijg91}, "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", Edited::noSign,
       {"metadata: Exif Make, Model; the tables (IJG quality 91) do not contradict it", "edited: no sign"}},
      {"a camera named on Photoshop's tables", {camera, psWeb74Tables}, "Adobe Photoshop", "NIKON D5300", Edited::yes,
       {"the camera NIKON D5300 is named, but the tables are a program's"}},
      {"a tagger on a camera's file", {camera, tagger, ijg91}, "Opanda PowerExif", "NIKON D5300", Edited::noSign,
       {"metadata: Exif Software"}},
      {"a program of no known kind", {plainWriter}, "Plain Writer 1.0", nullptr, Edited::noSign, {"no editor is named"}},
      {"a newer Exif Software wins over an older history event",
       {dated(piece(EvidenceKind::history, "Adobe Photoshop 25.1", "XMP history softwareAgent, saved"), "2024-05-06T07:08:09"),
        dated(gimp, "2024:06:01 10:00:00"), ijg91},
       "GIMP 2.10", nullptr, Edited::yes,
       {"metadata: Exif Software; newer by its time: GIMP 2.10 (Exif Software, 2024:06:01 10:00:00) over Adobe Photoshop "
        "25.1 (XMP history softwareAgent, saved, 2024-05-06T07:08:09)"}},
      {"an older Exif Software loses to the history",
       {dated(piece(EvidenceKind::history, "Adobe Photoshop 25.1", "XMP history softwareAgent, saved"), "2024-05-06T07:08:09"),
        dated(gimp, "2023:06:01 10:00:00")},
       "Adobe Photoshop 25.1", nullptr, Edited::yes, {"history: XMP history softwareAgent, saved"}},
      // XMP's ISO 8601 times against each other and against Exif's, which give no zone.
      {"a date alone is no later than a time on that day",
       {dated(piece(EvidenceKind::history, "Adobe Photoshop 25.1", "XMP history softwareAgent, saved"), "2024-05-06"),
        dated(gimp, "2024:05:06 07:08:09")},
       "Adobe Photoshop 25.1", nullptr, Edited::yes, {"history: XMP history softwareAgent, saved; edited: yes"}},
      {"a quarter of a second later, the fraction and the zones counted",
       {dated(piece(EvidenceKind::history, "Adobe Photoshop 25.1", "XMP history softwareAgent, saved"), "2024-05-06T07:08:09.75+02:00"),
        dated(piece(EvidenceKind::metadata, "GIMP 2.10", "XMP CreatorTool"), "2024-05-06T05:08:10Z")},
       "GIMP 2.10", nullptr, Edited::yes,
       {"metadata: XMP CreatorTool; newer by its time: GIMP 2.10 (XMP CreatorTool, 2024-05-06T05:08:10Z) over Adobe "
        "Photoshop 25.1 (XMP history softwareAgent, saved, 2024-05-06T07:08:09.75+02:00)"}},
      {"a zone written without its colon, or as hours alone",
       {dated(piece(EvidenceKind::history, "Adobe Photoshop 25.1", "XMP history softwareAgent, saved"), "2024-05-06T10:00-0530"),
        dated(piece(EvidenceKind::metadata, "GIMP 2.10", "XMP CreatorTool"), "2024-05-06T17:00+02")},
       "Adobe Photoshop 25.1", nullptr, Edited::yes, {"history: XMP history softwareAgent, saved; edited: yes"}},
      {"the same program saving later is no other claim",
       {dated(piece(EvidenceKind::history, "Adobe Photoshop 25.1", "XMP history softwareAgent, created"), "2020-05-25T09:31:54+08:00"),
        dated(piece(EvidenceKind::metadata, "Adobe Photoshop 25.1", "XMP CreatorTool"), "2020-05-25T09:33:51+08:00")},
       "Adobe Photoshop 25.1", nullptr, Edited::yes, {"history: XMP history softwareAgent, created; edited: yes"}},
      {"a camera's file resized, its tables still libjpeg's",
       {camera, firmware, ijg91, claimContradicted("camera claim contradicted: the frame is 150 x 91, Exif says 3504 x 2336")},
       "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", Edited::yes,
       {"the tables (IJG quality 91) do not contradict it",
        "edited: yes, consistency: camera claim contradicted: the frame is 150 x 91, Exif says 3504 x 2336"}},
      {"a camera's file on Photoshop's tables, its claim contradicted",
       {camera, psWeb74Tables,
        claimContradicted("camera claim contradicted: the tables are Adobe Photoshop's Save for Web quality 74")},
       "Adobe Photoshop", "NIKON D5300", Edited::yes,
       {"the camera NIKON D5300 is named, but the tables are a program's",
        "edited: yes, consistency: camera claim contradicted: the tables are Adobe Photoshop's Save for Web quality 74"}},
      {"compressed twice with nothing named", {ijg91, twiceCompressed()}, "IJG libjpeg", nullptr, Edited::yes,
       {"edited: yes, content: compressed at least twice"}},
  };
  for (const ReasonCase& c : cases) {
    const EvidenceSummary summary = summarize(c.pieces);
    EXPECT_EQ(summary.savedBy.value_or("(none)"), c.savedBy ? c.savedBy : "(none)") << c.name;
    EXPECT_EQ(summary.device.value_or("(none)"), c.device ? c.device : "(none)") << c.name;
    // Compares the names of the values, so a failure prints words; the std::string on one side
    // makes this a comparison of text and not of pointers.
    EXPECT_EQ(editedName(summary.edited), std::string(editedName(c.edited))) << c.name << ": " << summary.why;
    size_t from = 0;
    for (const char* part : c.whySays) {
      // Each search starts where the previous part was found, which enforces their order. It
      // starts at that part's beginning and not its end, so parts may overlap.
      const size_t at = summary.why.find(part, from);
      EXPECT_NE(at, std::string::npos) << c.name << ": \"" << part << "\" in " << summary.why;
      // After a missing part the search position stays, so the remaining parts are still checked
      // and reported.
      if (at != std::string::npos) from = at;
    }
    // Holds for each row: neither the camera's name nor its firmware's may be listed as an editor,
    // even where the camera is the saver.
    EXPECT_EQ(std::count(summary.editedBy.begin(), summary.editedBy.end(), std::string("NIKON D5300")), 0) << c.name;
    EXPECT_EQ(std::count(summary.editedBy.begin(), summary.editedBy.end(), std::string("Ver.1.00")), 0) << c.name;
  }
}

// Capping a long run must not cost any program its place in editedBy, while the reason text has to
// stay short however many names there are.
TEST(EvidenceSummary, PastTheCutEveryProgramIsKeptOnceAndWhyStaysBounded) {
  std::vector<Evidence> pieces;
  // 1,400 pieces name 700 programs, each twice and one second apart. With 300 filler characters
  // per name, the names alone would take more than 200,000 bytes if the reasons listed them all.
  for (int i = 0; i < 700; ++i)
    for (int again = 0; again < 2; ++again)
      pieces.push_back(dated(piece(EvidenceKind::history, ("Writer " + std::to_string(i) + std::string(300, 'x')).c_str(),
                                   "XMP history softwareAgent, saved"),
                             again == 0 ? "2024-01-01T00:00:00" : "2024-01-01T00:00:01"));
  // The limit of 100 is far below the 700 programs, so the names of pieces that were cut must
  // still reach summarize.
  const EvidenceSummary summary = summarize(withoutRepeats(pieces, 100));
  ASSERT_EQ(summary.editedBy.size(), 700u);
  // Compares only the front of each name, without the filler: for i = 42 that is the first 7 + 2
  // characters, "Writer 42". It also pins the order of first appearance.
  for (int i = 0; i < 700; ++i) EXPECT_EQ(summary.editedBy[i].substr(0, 7 + std::to_string(i).size()), "Writer " + std::to_string(i));
  // The ellipsis that marks a cut is allowed on top of the limit, counted in bytes: it takes three
  // in UTF-8.
  EXPECT_LE(summary.why.size(), Limits::whyBytes + std::string("…").size());
  // The last history event still decides after the cut, so the end of a long run must survive it.
  EXPECT_EQ(summary.savedBy.value_or("").substr(0, 10), "Writer 699");
  // A shortened list of names has to say that there were others.
  EXPECT_NE(summary.why.find(" more"), std::string::npos) << summary.why;
}

}  // namespace
