/*
 * Checks the kind that recognisePicture gives for short byte strings, one table row for each
 * input. Accepted headers stand beside near misses that differ in length, version, entry count or
 * bit depth. A row expecting nullopt means that no kind may be given.
 */
#include <gtest/gtest.h>

#include <string>

#include "PictureFixtures.h"
#include "picture/Recognition.h"

namespace {

struct RecognitionCase {
  const char* name;
  std::string bytes;
  std::optional<PictureKind> kind;
};

// Takes ints so that values above 127, such as 0xFF, can be listed without a cast by the caller.
// Appending one char at a time keeps zero bytes, which a C string would end at.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(Recognition, FirstEightBytesInTheOrderOfTheTests) {
  // The GIF rows pass a length of 8 because their last byte is zero: without it the string would
  // stop at seven bytes.
  const RecognitionCase cases[] = {
      {"BM and five zeros is too short", bytes({'B', 'M', 0, 0, 0, 0, 0}), std::nullopt},
      {"BM and six zeros", bytes({'B', 'M', 0, 0, 0, 0, 0, 0}), PictureKind::bmp},
      {"JPEG start of image", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}), PictureKind::jpeg},
      {"PNG signature", bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), PictureKind::png},
      {"icon directory", bytes({0, 0, 1, 0, 1, 0, 16, 16}), PictureKind::icon},
      {"icon directory of no entries", bytes({0, 0, 1, 0, 0, 0, 16, 16}), std::nullopt},
      {"cursor directory", bytes({0, 0, 2, 0, 3, 0, 32, 32}), PictureKind::cursor},
      {"reserved word not zero", bytes({1, 0, 1, 0, 1, 0, 16, 16}), std::nullopt},
      {"GIF87a", std::string("GIF87a\x10\x00", 8), PictureKind::gif},
      {"GIF89a", std::string("GIF89a\x10\x00", 8), PictureKind::gif},
      {"GIF88a is no GIF", std::string("GIF88a\x10\x00", 8), std::nullopt},
      {"PCX version 5, 8 bits", bytes({0x0A, 5, 1, 8, 0, 0, 0, 0}), PictureKind::pcx256},
      {"PCX version 0, 8 bits", bytes({0x0A, 0, 1, 8, 0, 0, 0, 0}), PictureKind::pcx256},
      {"PCX version 6 is too new", bytes({0x0A, 6, 1, 8, 0, 0, 0, 0}), std::nullopt},
      {"PCX version 3, 1 bit", bytes({0x0A, 3, 1, 1, 0, 0, 0, 0}), PictureKind::pcxMono},
      {"PCX version 5, 1 bit", bytes({0x0A, 5, 1, 1, 0, 0, 0, 0}), std::nullopt},
      {"PCX not run-length encoded", bytes({0x0A, 5, 0, 8, 0, 0, 0, 0}), std::nullopt},
      {"JPEG bytes behind a BMP's first two", bytes({'B', 'M', 0xFF, 0xD8, 0, 0, 0, 0}), PictureKind::bmp},
      {"text", "plain text file", std::nullopt},
  };
  for (const RecognitionCase& c : cases) {
    EXPECT_EQ(recognisePicture(viewOf(c.bytes)), c.kind) << c.name;
  }
}

}  // namespace
