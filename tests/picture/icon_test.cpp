#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IconFiles.h"
#include "PictureFixtures.h"

namespace {

// One directory entry and the whole image it points at: a BITMAPINFOHEADER, the colour masks of
// BI_BITFIELDS, the colour table, the colour rows and the AND mask, as an encoder lays them out.
struct Entry {
  uint8_t width, colourCount;
  // The image's own header; a height of 0 gives each entry its own, 2 × (10 + its index), so the
  // decoded height tells which entry was chosen.
  int32_t headerWidth = 16, headerHeight = 0;
  uint16_t bitCount = 8;
  uint32_t headerBytes = 40;
  int64_t offset = -1, size = -1;  // overrides of where the directory says the image is
  uint32_t compression = 0, usedColours = 0;
  int64_t missing = 0;  // bytes left off the end of the whole image; -1 keeps the header and 8 bytes
  uint16_t planes = 1;
};

// The AND mask of the 17 x 10 image that laidOut gives, 4 bytes a row.
constexpr int64_t laidOutMask = 10 * 4;

// A lone entry that is chosen, 17 pixels wide so that every row needs its padding.
Entry laidOut(uint16_t bitCount, int64_t missing, uint32_t compression = 0, uint32_t usedColours = 0,
              uint32_t headerBytes = 40) {
  return {32, 16, 17, 0, bitCount, headerBytes, -1, -1, compression, usedColours, missing};
}

// Every byte after the header is the entry's letter, so the chosen image shows by its last byte.
std::string entryImage(const Entry& e, size_t index) {
  const int32_t doubledHeight = e.headerHeight ? e.headerHeight : 2 * (10 + static_cast<int32_t>(index));
  std::string image =
      bitmapHeader({e.headerWidth, doubledHeight, e.bitCount, e.compression, e.usedColours, e.headerBytes, e.planes});
  const char letter = static_cast<char>('a' + index);
  if (e.missing < 0 || e.headerWidth <= 0) return image.append(8, letter);  // no layout to lay out

  const uint64_t masks = e.compression == 3 && e.headerBytes == 40 ? 3 : 0;
  const uint64_t colours = e.usedColours ? std::min<uint32_t>(e.usedColours, 256) : e.bitCount <= 8 ? 1u << e.bitCount : 0;
  const uint64_t rows = static_cast<uint64_t>(doubledHeight / 2);
  const uint64_t width = static_cast<uint64_t>(e.headerWidth);
  const uint64_t rest = masks * 4 + colours * 4 + rows * (paddedRow(width, e.bitCount) + paddedRow(width, 1));
  return image.append(static_cast<size_t>(rest - static_cast<uint64_t>(e.missing)), letter);
}

std::string bytesOf(const PixelBuffer& buffer) { return std::string(buffer.data(), buffer.data() + buffer.size()); }

std::string iconFile(const std::vector<Entry>& entries) {
  std::vector<DirectoryEntry> directory;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    directory.push_back({e.width, e.colourCount, entryImage(e, i), e.bitCount, e.offset, e.size});
  }
  return iconFile(directory);
}

struct DirectoryCase {
  const char* name;
  std::vector<Entry> entries;
  DecodeStatus status;
  int chosen;  // index of the entry shown
};

// A 1-bit 16 x 10 image: its header, 2 colours, and 10 rows each of colour and of mask, 4 bytes a row.
constexpr int64_t oneBitImage = 40 + 2 * 4 + 10 * (4 + 4);

TEST(IconDirectory, EntryChoiceAndBounds) {
  const DirectoryCase cases[] = {
      {"first 32 wide with 16 colours or more", {{16, 16}, {32, 16}, {32, 255}}, DecodeStatus::decoded, 1},
      {"32 wide with 2 colours is passed over", {{32, 2}, {32, 16}}, DecodeStatus::decoded, 1},
      {"colour count 0 is not 16 or more: the last", {{32, 0}, {16, 0}}, DecodeStatus::decoded, 1},
      {"none 32 wide: the last", {{16, 16}, {48, 16}, {24, 0}}, DecodeStatus::decoded, 2},
      {"width 0 (256) is not 32", {{0, 16}, {16, 16}}, DecodeStatus::decoded, 1},
      {"a single entry", {{16, 0}}, DecodeStatus::decoded, 0},
      {"an entry not chosen may point anywhere", {{16, 16, 16, 0, 8, 40, 0x7FFFFFFF}, {32, 16}},
       DecodeStatus::decoded, 1},
      {"offset at the end of the file", {{32, 16, 16, 0, 1, 40, 6 + 16 + oneBitImage}}, DecodeStatus::truncated, 0},
      {"size past the end of the file", {{32, 16, 16, 0, 1, 40, -1, oneBitImage + 1}}, DecodeStatus::truncated, 0},
      {"offset and size whose sum wraps", {{32, 16, 16, 0, 8, 40, 22, 0xFFFFFFF0}}, DecodeStatus::truncated, 0},
      {"image shorter than its header", {{32, 16, 16, 0, 8, 40, -1, 20}}, DecodeStatus::truncated, 0},
      {"header smaller than a BITMAPINFOHEADER", {{32, 16, 16, 0, 8, 12}}, DecodeStatus::malformed, 0},
      {"height 1 halves to nothing", {{32, 16, 16, 1}}, DecodeStatus::malformed, 0},
      {"negative width", {{32, 16, -16}}, DecodeStatus::malformed, 0},
      {"no entries", {}, DecodeStatus::malformed, 0},

      // All of the layout up to the colour rows must be in the entry: each kind whole, then with its
      // colour rows a byte short.
      {"1 bit: 2 colours", {laidOut(1, 0)}, DecodeStatus::decoded, 0},
      {"1 bit, the colour rows a byte short", {laidOut(1, laidOutMask + 1)}, DecodeStatus::truncated, 0},
      {"4 bits: 16 colours", {laidOut(4, 0)}, DecodeStatus::decoded, 0},
      {"4 bits, the colour rows a byte short", {laidOut(4, laidOutMask + 1)}, DecodeStatus::truncated, 0},
      {"8 bits, the colour rows a byte short", {laidOut(8, laidOutMask + 1)}, DecodeStatus::truncated, 0},
      {"8 bits without its last colour row", {laidOut(8, laidOutMask + 20)}, DecodeStatus::truncated, 0},
      {"8 bits with only its header and a little", {laidOut(8, -1)}, DecodeStatus::truncated, 0},
      {"16 bits: no colour table", {laidOut(16, 0)}, DecodeStatus::decoded, 0},
      {"16 bits, the colour rows a byte short", {laidOut(16, laidOutMask + 1)}, DecodeStatus::truncated, 0},
      {"24 bits: no colour table", {laidOut(24, 0)}, DecodeStatus::decoded, 0},
      {"24 bits, the colour rows a byte short", {laidOut(24, laidOutMask + 1)}, DecodeStatus::truncated, 0},
      {"32 bits with 2 used colours: a table", {laidOut(32, 0, 0, 2)}, DecodeStatus::decoded, 0},
      {"32 bits with 2 used colours, the colour rows a byte short", {laidOut(32, laidOutMask + 1, 0, 2)},
       DecodeStatus::truncated, 0},
      {"8 bits with 3 used colours", {laidOut(8, 0, 0, 3)}, DecodeStatus::decoded, 0},
      {"8 bits with 3 used colours, the colour rows a byte short", {laidOut(8, laidOutMask + 1, 0, 3)},
       DecodeStatus::truncated, 0},
      {"used colours beyond 256 count as 256", {laidOut(8, 0, 0, 100000)}, DecodeStatus::decoded, 0},
      {"used colours beyond 256, the colour rows a byte short", {laidOut(8, laidOutMask + 1, 0, 100000)},
       DecodeStatus::truncated, 0},
      {"32-bit bit fields: 3 masks", {laidOut(32, 0, 3)}, DecodeStatus::decoded, 0},
      {"32-bit bit fields, the colour rows a byte short", {laidOut(32, laidOutMask + 1, 3)}, DecodeStatus::truncated, 0},
      {"16-bit bit fields: 3 masks", {laidOut(16, 0, 3)}, DecodeStatus::decoded, 0},
      {"16-bit bit fields, the colour rows a byte short", {laidOut(16, laidOutMask + 1, 3)}, DecodeStatus::truncated, 0},

      // The AND mask is the platform's only when all of it is there; without it the platform makes
      // the icon all the same, its mask made of a 32-bit entry's alpha, or opaque.
      {"32 bits without its mask, as Pillow writes them", {laidOut(32, laidOutMask)}, DecodeStatus::decoded, 0},
      {"8 bits without its mask", {laidOut(8, laidOutMask)}, DecodeStatus::decoded, 0},
      {"1 bit without its mask", {laidOut(1, laidOutMask)}, DecodeStatus::decoded, 0},
      {"a mask a byte short is no mask", {laidOut(4, 1)}, DecodeStatus::decoded, 0},

      // What the platform reads but draws nothing of (an icon of solid black), or does not read.
      {"bit count 0", {laidOut(0, 0)}, DecodeStatus::unsupported, 0},
      {"bit count 2", {laidOut(2, 0)}, DecodeStatus::unsupported, 0},
      {"bit count 7", {laidOut(7, 0)}, DecodeStatus::unsupported, 0},
      {"bit count 64", {laidOut(64, 0)}, DecodeStatus::unsupported, 0},
      {"bit count 65535, its rows not there either", {{32, 16, 1, 2, 65535, 40, -1, -1, 0, 0, -1}},
       DecodeStatus::unsupported, 0},
      {"8-bit bit fields", {laidOut(8, 0, 3)}, DecodeStatus::unsupported, 0},
      {"24-bit bit fields", {laidOut(24, 0, 3)}, DecodeStatus::unsupported, 0},
      {"8-bit run lengths", {laidOut(8, 0, 1)}, DecodeStatus::unsupported, 0},
      {"planes 0", {{32, 16, 17, 0, 8, 40, -1, -1, 0, 0, 0, 0}}, DecodeStatus::unsupported, 0},
      {"a BITMAPV4HEADER", {laidOut(8, 0, 0, 0, 108)}, DecodeStatus::unsupported, 0},
      {"a BITMAPV5HEADER", {laidOut(8, 0, 0, 0, 124)}, DecodeStatus::unsupported, 0},

      {"an icon of 16384 x 16384 is beyond the gate", {{32, 16, 16384, 2 * 16384, 1, 40, -1, -1, 0, 0, -1}},
       DecodeStatus::tooLarge, 0},
  };
  for (const DirectoryCase& c : cases) {
    const std::string file = iconFile(c.entries);
    IconImage picture;
    picture.width = -7;
    ASSERT_EQ(decodeIconFile(viewOf(file), PictureKind::icon, picture), c.status) << c.name;
    if (c.status != DecodeStatus::decoded) {
      EXPECT_EQ(picture.width, -7) << c.name << ": the picture stays untouched";
      EXPECT_TRUE(picture.bitmapEntry.empty()) << c.name;
      continue;
    }
    const Entry& chosen = c.entries[c.chosen];
    EXPECT_EQ(picture.kind, PictureKind::icon) << c.name;
    EXPECT_EQ(picture.width, chosen.headerWidth) << c.name;
    EXPECT_EQ(picture.height, 10 + c.chosen) << c.name;
    EXPECT_EQ(picture.bitCount, chosen.bitCount) << c.name;
    // The chosen image, exactly as the file holds it.
    EXPECT_EQ(bytesOf(picture.bitmapEntry), entryImage(chosen, static_cast<size_t>(c.chosen))) << c.name;
    EXPECT_TRUE(picture.pngPixels.empty()) << c.name;
  }
}

TEST(IconDirectory, DirectoryShorterThanItsCount) {
  std::string file = iconFile({{32, 16}}).substr(0, 6 + 16);
  file[4] = 2;  // two entries, one there
  IconImage picture;
  EXPECT_EQ(decodeIconFile(viewOf(file), PictureKind::icon, picture), DecodeStatus::truncated);
}

struct FixtureCase {
  const char* file;
  PictureKind kind;
  int32_t width, height;
  int bitCount;
  size_t imageOffset, imageBytes;  // from the directory, as make.py prints it
};

// What a decoded icon holds of the entry's image: a bitmap as the file holds it, a PNG decoded.
void expectEntryHeld(const IconImage& picture, const std::string& image, const std::string& what) {
  StillPicture png;
  if (decodePng(viewOf(image), png) != DecodeStatus::decoded) {
    EXPECT_EQ(bytesOf(picture.bitmapEntry), image) << what << ": the bitmap as the file holds it";
    EXPECT_TRUE(picture.pngPixels.empty()) << what;
    return;
  }
  EXPECT_TRUE(picture.bitmapEntry.empty()) << what;
  ASSERT_EQ(png.stride, 4 * png.width) << what;
  EXPECT_EQ(bytesOf(picture.pngPixels), bytesOf(png.pixels)) << what << ": the PNG's pixels as it decodes";
}

TEST(IconDirectory, FilesThatEncodersWrote) {
  const FixtureCase cases[] = {
      // ImageMagick's: 32 x 32 first, then 16 x 16, both with colour count 0: shown from the last entry.
      {"big_first.ico", PictureKind::icon, 16, 16, 32, 4302, 1128},
      // The 256 x 256 entry is a PNG: its size from the IHDR, not halved, and 32 bits.
      {"png_entry.ico", PictureKind::icon, 256, 256, 32, 4302, 103},
      // The directory's bit count holds the hot spot's y (9); the bitmap's header says 32.
      {"hot_spot.cur", PictureKind::cursor, 32, 32, 32, 22, 4264},
      // ImageMagick's PNG of 512 x 512 as a Vista-style entry, the largest size in use.
      {"png_512.ico", PictureKind::icon, 512, 512, 32, 22, 2395},
      // PNGs of 256 x 256, one transparent all over, one without alpha.
      {"png_clear.ico", PictureKind::icon, 256, 256, 32, 22, 412},
      {"png_rgb.ico", PictureKind::icon, 256, 256, 32, 22, 843},
      // Pillow's icon of bitmaps: 16 x 16 and 32 x 32, 32 bits without an AND mask.
      {"pillow_bmp.ico", PictureKind::icon, 32, 32, 32, 1102, 4136},
  };
  for (const FixtureCase& c : cases) {
    const std::string file = readFixture(std::string("icon/") + c.file);
    IconImage picture;
    ASSERT_EQ(decodeIconFile(viewOf(file), c.kind, picture), DecodeStatus::decoded) << c.file;
    EXPECT_EQ(picture.kind, c.kind) << c.file;
    EXPECT_EQ(picture.width, c.width) << c.file;
    EXPECT_EQ(picture.height, c.height) << c.file;
    EXPECT_EQ(picture.bitCount, c.bitCount) << c.file;
    ASSERT_LE(c.imageOffset + c.imageBytes, file.size()) << c.file;
    expectEntryHeld(picture, file.substr(c.imageOffset, c.imageBytes), c.file);
  }
}

struct PngEntryCase {
  const char* name;
  std::string file;
  DecodeStatus status;
  int32_t width = 0, height = 0;
};

// A PNG entry is decoded whole, within the size gate, and the platform is given its pixels, at the
// size that the PNG itself has.
TEST(IconDirectory, PngEntriesAreDecoded) {
  const PngEntryCase cases[] = {
      {"a whole PNG", iconAround(readFixture("png/rgba.png")), DecodeStatus::decoded, 7, 3},
      {"a grey PNG", iconAround(readFixture("png/grey.png")), DecodeStatus::decoded, 11, 2},
      {"a PNG with a palette", iconAround(readFixture("png/palette.png")), DecodeStatus::decoded, 9, 4},
      {"a PNG of 16 bits a sample", iconAround(readFixture("png/rgb16.png")), DecodeStatus::decoded, 3, 1},
      {"91 bytes whose IHDR says 65535 x 65535", readFixture("icon/png_65535.ico"), DecodeStatus::tooLarge},
      {"an IHDR of 12000 x 12000, beyond the gate", iconAround(readFixture("png/beyond_gate.png")),
       DecodeStatus::tooLarge},
      {"a size whose 32-bit byte count wraps", iconAround(readFixture("png/size_wraps.png")), DecodeStatus::tooLarge},
      {"image data cut short", iconAround(readFixture("png/idat_cut.png")), DecodeStatus::malformed},
      {"the signature and nothing else", iconAround("\x89PNG\r\n\x1a\n"), DecodeStatus::malformed},
  };
  for (const PngEntryCase& c : cases) {
    IconImage picture;
    picture.width = -7;
    ASSERT_EQ(decodeIconFile(viewOf(c.file), PictureKind::icon, picture), c.status) << c.name;
    if (c.status != DecodeStatus::decoded) {
      EXPECT_EQ(picture.width, -7) << c.name << ": the picture stays untouched";
      continue;
    }
    EXPECT_EQ(picture.width, c.width) << c.name;
    EXPECT_EQ(picture.height, c.height) << c.name;
    EXPECT_EQ(picture.bitCount, 32) << c.name;
    expectEntryHeld(picture, c.file.substr(22), c.name);
  }
}

}  // namespace
