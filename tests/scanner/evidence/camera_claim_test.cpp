/*
 * Checks when cameraClaimContradiction disputes that a picture came straight from the camera its
 * Exif names, and the exact wording it gives. Each case builds an ExifCamera, an optional frame
 * size and a list of known encoders, then compares the answer with the expected text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scanner/evidence/CameraClaim.h"

namespace {

struct ClaimCase {
  const char* name;
  // Absent and 0 are separate inputs: nullopt is a value that Exif does not state, 0 one that it
  // states. Cases below expect neither to contradict the frame.
  std::optional<uint32_t> exifWidth, exifHeight;
  std::optional<uint16_t> orientation;
  uint16_t frameWidth, frameHeight;  // 0 x 0: no frame read
  std::vector<EncoderName> known;
  const char* contradiction;  // null: the claim holds or cannot be checked
};

// Orientation decides whether swapped sides agree. Exif 2336 x 3504 on a frame of 3504 x 2336
// holds with Orientation 6 but is contradicted with 1 or none. With 5, a frame of 1600 x 1200 fits
// neither way round, and the message says so.
TEST(CameraClaim, ContradictedByAProgramsTablesOrAFrameOfAnotherSize) {
  const EncoderName psWeb60{"Adobe Photoshop", "Save for Web quality 60"};
  const EncoderName pillowHigh{"Pillow", "quality='web_high', 4:4:4"};
  const ClaimCase cases[] = {
      {"the size agrees, no program's tables", 3504, 2336, 1, 3504, 2336, {}, nullptr},
      {"a frame of another size", 3504, 2336, std::nullopt, 150, 91, {},
       "camera claim contradicted: the frame is 150 x 91, Exif says 3504 x 2336"},
      {"a program's tables on a frame of the stated size", 3504, 2336, 1, 3504, 2336, {psWeb60},
       "camera claim contradicted: the tables are Adobe Photoshop's Save for Web quality 60"},
      {"tables that two programs write, both named", std::nullopt, std::nullopt, std::nullopt, 64, 48, {pillowHigh, psWeb60},
       "camera claim contradicted: the tables are Pillow's quality='web_high', 4:4:4 or Adobe Photoshop's Save for Web "
       "quality 60"},
      {"turned a quarter by Orientation 6, the size the turned picture's", 2336, 3504, 6, 3504, 2336, {}, nullptr},
      {"turned by Orientation 8, the size the stored picture's", 3504, 2336, 8, 3504, 2336, {}, nullptr},
      {"the size swapped where Orientation turns nothing", 2336, 3504, 1, 3504, 2336, {},
       "camera claim contradicted: the frame is 3504 x 2336, Exif says 2336 x 3504"},
      {"the size swapped without Orientation", 2336, 3504, std::nullopt, 3504, 2336, {},
       "camera claim contradicted: the frame is 3504 x 2336, Exif says 2336 x 3504"},
      {"turned by Orientation 5 but another size", 2336, 3504, 5, 1600, 1200, {},
       "camera claim contradicted: the frame is 1600 x 1200, Exif says 2336 x 3504 (turned by its Orientation either way)"},
      {"no size stated", std::nullopt, std::nullopt, 1, 150, 91, {}, nullptr},
      {"a width alone", 3504, std::nullopt, 1, 150, 91, {}, nullptr},
      {"a size of 0 says nothing", 0, 0, 1, 150, 91, {}, nullptr},
      {"no frame read", 3504, 2336, 1, 0, 0, {}, nullptr},
  };
  for (const ClaimCase& c : cases) {
    ExifCamera camera;
    // The same camera in every case, so that only size, orientation and tables can change the
    // answer.
    camera.make = "Canon";
    camera.model = "Canon EOS 20D";
    camera.pixelWidth = c.exifWidth;
    camera.pixelHeight = c.exifHeight;
    camera.orientation = c.orientation;
    std::optional<PictureSize> frame;
    if (c.frameWidth != 0) frame = PictureSize{c.frameWidth, c.frameHeight};
    const std::optional<std::string> got = cameraClaimContradiction(camera, frame, c.known);
    // An empty answer and a null expectation both become "(holds)", so a failure prints two
    // readable texts.
    EXPECT_EQ(got.value_or("(holds)"), c.contradiction ? c.contradiction : "(holds)") << c.name;
  }
}

}  // namespace
