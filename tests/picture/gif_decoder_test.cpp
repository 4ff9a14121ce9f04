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
// index (blue): screens that are taken whatever the data holds, and larger ones that their images'
// data backs.
TEST(GifDecoder, SmallImageOnALargerScreen) {
  const struct {
    const char* file;
    int32_t width, height;
  } cases[] = {
      {"one-pixel-on-screen.gif", 100, 100},  // 41 bytes
      {"table-screen.gif", 4097, 2048},
      // One column wider, backed by the fewest bytes of data that a 4098 × 2048 image can have.
      {"image-data-backs-screen.gif", 4098, 2048},
      // Two images of half the screen each, whose data together backs it.
      {"two-images-back-screen.gif", 4098, 2048},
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

// Pictures past the old sum of everything in one gate of 512 MiB, each buffer within the pixel gate
// and all within the picture's cost, too large to compare as letters: their size and the pixels
// that tell the first image from the background index (blue).
TEST(GifDecoder, LargeStillPicturesWithinThePictureCost) {
  const struct {
    const char* file;
    bool animate;
    int32_t side;
  } cases[] = {
      // 269 MB of the picture's indices and 269 MB of the interlaced image decoded beside them.
      {"still-beside-decoded-image.gif", false, 16400},
      // Its canvas would be past the pixel gate: shown still, whether animate is on or off.
      {"canvas-past-pixel-gate.gif", true, 13378},
      {"canvas-past-pixel-gate.gif", false, 13378},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.animate ? ", animate on" : ", animate off"));
    const std::string bytes = fixture(c.file);
    DecodedPicture decoded;
    ASSERT_EQ(decodeGif(viewOf(bytes), c.animate, decoded), DecodeStatus::decoded);
    const StillPicture& picture = stillOf(decoded);
    ASSERT_EQ(picture.width, c.side);
    ASSERT_EQ(picture.height, c.side);
    ASSERT_EQ(picture.layout, PixelLayout::indexed8);
    const auto letterAt = [&](int32_t x, int32_t y) {
      const PaletteEntry& entry = picture.palette[picture.pixels.data()[static_cast<size_t>(y) * picture.stride + x]];
      return letterOf(Rgb{entry.red, entry.green, entry.blue});
    };
    EXPECT_EQ(letterAt(0, 0), 'R');
    EXPECT_EQ(letterAt(1, 0), 'B');
    EXPECT_EQ(letterAt(c.side - 1, c.side - 1), 'B');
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
      {"4098 × 2048 screen backed by a comment", fixture("comment-backs-screen.gif"), DecodeStatus::tooLarge},
      {"4098 × 2048 screen backed by an image after the trailer", fixture("past-trailer-backs-screen.gif"),
       DecodeStatus::tooLarge},
      {"4098 × 2048 screen and image, a byte short of the data that backs them",
       fixture("image-data-short-of-screen.gif"), DecodeStatus::tooLarge},
      {"4098 × 2048 image backed by a comment after it", fixture("comment-backs-image.gif"), DecodeStatus::tooLarge},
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
// image that fails still gives no picture, whether the GIF would play or is shown still because its
// canvas is past the pixel gate.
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
      {"4098 × 2048 image backed by a comment after it", fixture("comment-backs-image.gif"), DecodeStatus::tooLarge},
      {"code past the table on a screen whose canvas is past the pixel gate",
       fixture("canvas-past-pixel-gate-broken.gif"), DecodeStatus::malformed},
  };
  expectRefusals<DecodedPicture>(cases,
                                 [](BytesRef bytes, DecodedPicture& picture) { return decodeGif(bytes, true, picture); });
}

struct PlayCase {
  const char* file;
  bool plays;
};

// With animate on, a GIF plays unless nothing but the trailer follows its first image or its canvas
// is past the pixel gate (LargeStillPicturesWithinThePictureCost has one a row and column past it).
TEST(GifDecoder, PlaysUnlessNothingButTheTrailerFollowsTheFirstImage) {
  const PlayCase cases[] = {
      {"one-image.gif", false},
      {"one-image-no-trailer.gif", false},  // nothing at all follows
      {"one-image-comment.gif", true},
      {"one-image-control.gif", true},
      {"frames.gif", true},
      // The canvas (432 MB), a saved area as large and the indices, within the picture's cost.
      {"screen-12000-two-images.gif", true},
      // The largest square canvas within the pixel gate.
      {"canvas-at-pixel-gate.gif", true},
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
