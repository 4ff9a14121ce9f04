// The still GIF decoder: pixels against ImageMagick where it reads the file as the box does, by
// hand where the box's rules differ, and the refusals of broken files. The fixtures and the
// references come from fixtures/gif/make.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "PictureFixtures.h"

namespace {

const std::string folder = "gif/";

// The gif/ fixture `name`.
std::string fixture(const std::string& name) { return readFixture(folder + name); }

uint64_t fnv1a(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
  return hash;
}

struct Reference {
  int32_t width = 0, height = 0;
  uint64_t rgbHash = 0;
};

// ImageMagick's `convert FILE[0] rgb:-`, as recorded by make.py.
std::map<std::string, Reference> references() {
  std::map<std::string, Reference> table;
  std::istringstream lines(fixture("references.txt"));
  std::string name, hash;
  Reference reference;
  while (lines >> name >> reference.width >> reference.height >> hash) {
    reference.rgbHash = std::stoull(hash, nullptr, 16);
    table[name] = reference;
  }
  return table;
}

TEST(GifDecoder, StillPicturesAsImageMagickDecodesThem) {
  const char* files[] = {
      "plain.gif",        // 23 wide: rows padded to 24 bytes
      "interlaced.gif",   // 19 rows: every pass holds rows
      "frames.gif",       // three images, still while animate is off
      "local-table.gif",  // the image's own table over a global one of another colour
      "table-full.gif",   // the table fills at 4096 entries and decoding goes on without a clear
      "tiny-on-screen.gif",  // 2 × 1 on a 100 × 100 screen in 43 bytes: the screen's size
  };
  const std::map<std::string, Reference> expected = references();
  for (const char* name : files) {
    SCOPED_TRACE(name);
    ASSERT_EQ(expected.count(name), 1u);
    const Reference& reference = expected.at(name);
    const std::string bytes = fixture(name);
    DecodedPicture decoded;
    ASSERT_EQ(decodeGif(viewOf(bytes), false, decoded), DecodeStatus::decoded);
    EXPECT_FALSE(std::holds_alternative<PlayingGif>(decoded));
    const StillPicture& picture = stillOf(decoded);
    EXPECT_EQ(picture.kind, PictureKind::gif);
    EXPECT_EQ(picture.layout, PixelLayout::indexed8);
    ASSERT_EQ(picture.width, reference.width);
    ASSERT_EQ(picture.height, reference.height);
    EXPECT_EQ(picture.stride, (reference.width + 3) / 4 * 4);
    EXPECT_EQ(fnv1a(rgbOf(picture)), reference.rgbHash);
  }
}

// Letters as lettersOf writes them: R, G, B, W and K for black.
struct HandCase {
  const char* file;
  const char* letters;
  bool animate = false;
};

TEST(GifDecoder, StillPicturesWhereTheRulesDecide) {
  const HandCase cases[] = {
      // Image 2 × 1 at (1, 1) on a 3 × 2 screen: drawn at the corner, the rest the header's
      // background index (blue).
      {"corner.gif", "RGB/BBB"},
      // Index 6 in a table of four entries: black.
      {"index-beyond-table.gif", "RK/GK"},
      // Neither a local nor a global table: every index black.
      {"no-colour-table.gif", "KK"},
      // The data ends after two of six pixels: the rest the background index (white).
      {"short-data.gif", "RGW/WWW"},
      // Minimum code size 9, literals within the colour table.
      {"code-size-9.gif", "GB"},
      // One image whose red index 0 is transparent, on a blue background index: shown opaque,
      // whether animate is on or off.
      {"one-image-transparent.gif", "RG/BW", false},
      {"one-image-transparent.gif", "RG/BW", true},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.animate ? "animate on" : "animate off");
    const std::string bytes = fixture(c.file);
    DecodedPicture picture;
    ASSERT_EQ(decodeGif(viewOf(bytes), c.animate, picture), DecodeStatus::decoded) << c.file;
    EXPECT_EQ(lettersOf(stillOf(picture)), c.letters) << c.file;
  }
}

// A red pixel at the corner of a screen that its data could not fill, the rest the background
// index (blue), as far as the screen that is taken whatever the data holds.
TEST(GifDecoder, SmallImageOnALargerScreen) {
  const struct {
    const char* file;
    int32_t width, height;
  } cases[] = {
      {"one-pixel-on-screen.gif", 100, 100},  // 41 bytes
      {"table-screen.gif", 4097, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = fixture(c.file);
    DecodedPicture decoded;
    ASSERT_EQ(decodeGif(viewOf(bytes), false, decoded), DecodeStatus::decoded);
    const StillPicture& picture = stillOf(decoded);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    const std::string letters = lettersOf(picture);
    std::string expected;
    for (int32_t y = 0; y < c.height; ++y) {
      if (y) expected += '/';
      expected += (y == 0 ? "R" : "B") + std::string(static_cast<size_t>(c.width) - 1, 'B');
    }
    EXPECT_TRUE(letters == expected) << letters.substr(0, 40);
  }
}

TEST(GifDecoder, BrokenFilesGiveNoPicture) {
  const RefusalCase cases[] = {
      {"13 bytes: the header alone", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13), DecodeStatus::truncated},
      {"global table ending with the data", fixture("table-to-the-end.gif"), DecodeStatus::truncated},
      {"screen of 0 rows", std::string("GIF89a\x01\x00\x00\x00\x00\x00\x00;", 14), DecodeStatus::malformed},
      {"20000 × 20000 screen in 41 bytes", fixture("huge-screen.gif"), DecodeStatus::tooLarge},
      {"65535 × 65535 screen", fixture("largest-screen.gif"), DecodeStatus::tooLarge},
      {"4098 × 2048 screen in 41 bytes, a column past what is always taken", fixture("past-table-screen.gif"),
       DecodeStatus::tooLarge},
      {"65535 × 65535 image in 41 bytes", fixture("huge-image.gif"), DecodeStatus::tooLarge},
      {"16400 × 16400 screen and interlaced image, each within the gate, not both",
       fixture("still-past-gate.gif"), DecodeStatus::tooLarge},
      {"LZW minimum code size 12", fixture("code-size-12.gif"), DecodeStatus::malformed},
      {"LZW minimum code size 1", fixture("code-size-1.gif"), DecodeStatus::malformed},
      {"code past the table", fixture("code-past-table.gif"), DecodeStatus::malformed},
      {"literal 300, which no colour table holds", fixture("literal-above-255.gif"), DecodeStatus::malformed},
      {"header and trailer: a pass without an image", fixture("header-trailer.gif"), DecodeStatus::malformed},
      {"zero byte where a block begins", fixture("zero-block.gif"), DecodeStatus::malformed},
      {"a comment and no image", fixture("comment-only.gif"), DecodeStatus::malformed},
      {"unknown extension label before the image", fixture("unknown-extension.gif"), DecodeStatus::malformed},
      {"unknown block byte before the image", fixture("bad-block-byte.gif"), DecodeStatus::malformed},
      {"image data cut off", fixture("cut-in-image.gif"), DecodeStatus::truncated},
  };
  expectRefusals<DecodedPicture>(cases,
                                 [](BytesRef bytes, DecodedPicture& picture) { return decodeGif(bytes, false, picture); });
}

// With animate on, a GIF in which more follows the first image is opened as an animation; a first
// image that fails still gives no picture, and one that cannot be held beside the canvas neither
// (the past-gate fixtures have a comment after their image already).
TEST(GifDecoder, PlayingFilesWhoseFirstImageFailsGiveNoPicture) {
  // A comment before the trailer: more than the trailer follows the first image.
  const auto followedByMore = [](const std::string& file) {
    return file.substr(0, file.size() - 1) + std::string("\x21\xFE\x01x\x00;", 6);
  };
  const RefusalCase cases[] = {
      {"code past the table", followedByMore(fixture("code-past-table.gif")), DecodeStatus::malformed},
      {"literal 300", followedByMore(fixture("literal-above-255.gif")), DecodeStatus::malformed},
      {"LZW minimum code size 12", followedByMore(fixture("code-size-12.gif")), DecodeStatus::malformed},
      {"65535 × 65535 image in 41 bytes", followedByMore(fixture("huge-image.gif")), DecodeStatus::tooLarge},
      {"a 16400 × 16400 screen, whose canvas does not pass the gate", fixture("still-past-gate.gif"),
       DecodeStatus::tooLarge},
      {"11620 × 11620: the canvas and the first image's indices do not pass the gate together",
       fixture("indices-past-gate.gif"), DecodeStatus::tooLarge},
  };
  expectRefusals<DecodedPicture>(cases,
                                 [](BytesRef bytes, DecodedPicture& picture) { return decodeGif(bytes, true, picture); });
}

struct PlayCase {
  const char* file;
  bool plays;
};

TEST(GifDecoder, PlaysUnlessNothingButTheTrailerFollowsTheFirstImage) {
  const PlayCase cases[] = {
      {"one-image.gif", false},
      {"one-image-no-trailer.gif", false},  // nothing at all follows
      {"one-image-comment.gif", true},
      {"one-image-control.gif", true},
      {"frames.gif", true},
  };
  for (const PlayCase& c : cases) {
    const std::string bytes = fixture(c.file);
    DecodedPicture picture;
    ASSERT_EQ(decodeGif(viewOf(bytes), true, picture), DecodeStatus::decoded) << c.file;
    EXPECT_EQ(std::holds_alternative<PlayingGif>(picture), c.plays) << c.file;
    if (const PlayingGif* playing = std::get_if<PlayingGif>(&picture)) {
      ASSERT_TRUE(playing->animation) << c.file;
      EXPECT_GT(playing->animation->width(), 0) << c.file;
    } else {
      const StillPicture& shown = stillOf(picture);
      EXPECT_EQ(shown.layout, PixelLayout::indexed8) << c.file;
      EXPECT_FALSE(shown.pixels.empty()) << c.file;
      EXPECT_GT(shown.width, 0) << c.file;
    }
    DecodedPicture still;
    ASSERT_EQ(decodeGif(viewOf(bytes), false, still), DecodeStatus::decoded) << c.file;
    EXPECT_TRUE(std::holds_alternative<StillPicture>(still)) << c.file << ": with animate off";
  }
}

}  // namespace
