/*
 * Checks two judgements made on a program's name: whether a Software text is a camera's own
 * firmware, given the make and model beside it, and which role a known program has. Both tests
 * walk a table of rows with checks that do not stop the run, so one run reports each failing row.
 * The second test also goes through the whole list that knownPrograms gives, so it covers entries
 * that no row here names.
 */
#include <gtest/gtest.h>

#include <string>

#include "scanner/evidence/ProgramRoles.h"

namespace {

struct FirmwareCase {
  // Blanks are kept as the file holds them: "Ver.2.1  " must still count as firmware with its
  // padding.
  const char* software;
  const char* make;
  const char* model;
  // The camera's name alone cannot decide this: beside the same FUJIFILM FinePix F50fd, "Digital
  // Camera FinePix F50fd   Ver1.00" is firmware and "ACD Systems Digital Imaging" is not.
  bool firmware;
  // Goes only into the failure message, to show where a failing row comes from.
  const char* source;  // where the three values stand together
};

// Exif Software beside Exif Make and Model, as real files in Debian's packages hold them, and the
// programs that stand there instead.
const FirmwareCase firmwareCases[] = {
    {"Digital Camera FinePix F50fd   Ver1.00", "FUJIFILM", "FinePix F50fd", true,
     "krank 0.7+dfsg2-4: /usr/share/games/krank/levels/unera-backgrounds/menu-play.jpg"},
    {"Ver.2.1  ", "Panasonic", "DMC-FZ1000", true, "fotoxx-common 20.08-2: /usr/share/fotoxx/images/blur-background2.jpg"},
    {"DiMAGE Z5 v1.01", "KONICA MINOLTA", "DiMAGE Z5", true, "mate-backgrounds 1.26.0-1: /usr/share/backgrounds/mate/nature/Wood.jpg"},
    {"DSLR-A100 v1.04", "SONY", "DSLR-A100", true, "fotoxx-common 20.08-2: /usr/share/fotoxx/images/make-waves.jpg"},
    {"v558-78", "OLYMPUS OPTICAL CO.,LTD", "C5050Z", true, "fotoxx-common 20.08-2: /usr/share/fotoxx/data/patterns/brick_wall.jpg"},
    {"v951-78", "JENOPTIK OPTICAL CO,LTD", "JD4100", true, "kphotoalbum 5.9.1-1: /usr/share/kphotoalbum/pics/search.jpg"},
    {"5.1", "Apple", "iPhone 4", true, "libjs-jquery-backstretch 2.1.17-4: /usr/share/doc/libjs-jquery-backstretch/examples/dome.jpg"},
    {"7.1.1", "Apple", "iPhone 4S", true,
     "golang-github-rwcarlsen-goexif-dev 0.0~git20190401.9e8deec-2: /usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/"},
    {"ACD Systems Digital Imaging", "FUJIFILM", "FinePix F50fd", false,
     "krank 0.7+dfsg2-4: /usr/share/games/krank/levels/unera-backgrounds/level-26.jpg"},
    {"Bibble 4.4b", "Canon", "Canon EOS 20D", false, "kphotoalbum 5.9.1-1: /usr/share/kphotoalbum/demo/skagen.jpg"},
    {"GIMP 2.8.14", "OLYMPUS IMAGING CORP.", "E-M1", false,
     "plasma-workspace-wallpapers 4:5.27.5-2: /usr/share/wallpapers/Path/contents/images/2560x1600.jpg"},
    {"Adobe Photoshop Lightroom 5.7.1 (Windows)", "Canon", "Canon EOS 70D", false,
     "plasma-workspace-wallpapers 4:5.27.5-2: /usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg"},
    {"darktable 3.6.1", "PENTAX", "PENTAX K-7", false, "lxqt-themes 1.2.0-1: /usr/share/lxqt/wallpapers/after-the-rain.jpg"},
    {"nomacs - Image Lounge", "PENTAX Corporation", "PENTAX K100D Super", false,
     "lxqt-themes 1.2.0-1: /usr/share/lxqt/wallpapers/Valendas.png"},
    // Android's build numbers, in the forms source.android.com's list of build numbers gives.
    {"QP1A.190711.020", "Google", "Pixel 3", true, "the form of Android 10's build numbers"},
    {"NRD90M", "samsung", "SM-G930F", true, "the form of Android 7's build numbers"},
    // A version alone names no camera where Exif names none.
    {"Ver.1.00", "", "", false, "no camera named"},
    {"1.0", "", "", false, "no camera named"},
};

TEST(ProgramRoles, FirmwareIsKnownByItsShapeBesideTheCamerasName) {
  for (const FirmwareCase& c : firmwareCases)
    EXPECT_EQ(isFirmware(c.software, c.make, c.model), c.firmware) << c.software << " beside " << c.make << " " << c.model
                                                                   << " (" << c.source << ")";
}

TEST(ProgramRoles, KnownProgramsByTheStartOfTheirNamesEachWithItsProvenance) {
  const struct {
    const char* name;
    ProgramRole role;
  } cases[] = {
      {"Adobe Photoshop CS5 Windows", ProgramRole::editor},
      {"Adobe Photoshop Lightroom 5.0 (Macintosh)", ProgramRole::editor},
      {"Gimp 2.10 (Linux)", ProgramRole::editor},
      {"GIMP PNM Filter Version 1.1", ProgramRole::encoder},
      {"ImageMagick 6.7.8-9 2014-05-12 Q16 http://www.imagemagick.org", ProgramRole::encoder},
      {"IJG libjpeg", ProgramRole::encoder},
      {"Opanda PowerExif", ProgramRole::metadataWriter},
      {"  Shotwell 0.12.3 ", ProgramRole::editor},
      {"Plain Writer 1.0", ProgramRole::unknown},
      {"Photoshop", ProgramRole::unknown},  // a start, not the name
  };
  for (const auto& c : cases) {
    const KnownProgram* known = knownProgram(c.name);
    // A null result means no entry matched, and it counts as the unknown role, so a row cannot
    // tell the two apart.
    EXPECT_EQ(known ? known->role : ProgramRole::unknown, c.role) << c.name;
  }
  // Both names begin with "Adobe Photoshop", yet Lightroom must not get the answer of Photoshop
  // itself, so the longer start has to be told from the shorter one.
  EXPECT_EQ(knownProgram("Adobe Photoshop Lightroom 5.0")->tables, TablesWritten::unknown);
  EXPECT_EQ(knownProgram("Adobe Photoshop CC 2019")->tables, TablesWritten::own);
  // A provenance of 20 characters or fewer fails, so a new entry needs a real source text and not
  // a token one.
  for (const KnownProgram& program : knownPrograms())
    EXPECT_GT(program.provenance.size(), 20u) << program.namePrefix << " names no file that shows it";
}

}  // namespace
