#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PictureFixtures.h"

namespace {

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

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
};

// A lone entry that is chosen, 17 pixels wide so that every row needs its padding.
Entry laidOut(uint16_t bitCount, int64_t missing, uint32_t compression = 0, uint32_t usedColours = 0,
              uint32_t headerBytes = 40) {
  return {32, 16, 17, 0, bitCount, headerBytes, -1, -1, compression, usedColours, missing};
}

uint64_t paddedRow(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Every byte after the header is the entry's letter, so the chosen image shows by its last byte.
std::string entryImage(const Entry& e, size_t index) {
  const int32_t doubledHeight = e.headerHeight ? e.headerHeight : 2 * (10 + static_cast<int32_t>(index));
  std::string image;
  put32(image, e.headerBytes);
  put32(image, static_cast<uint32_t>(e.headerWidth));
  put32(image, static_cast<uint32_t>(doubledHeight));
  put16(image, 1);
  put16(image, e.bitCount);
  put32(image, e.compression);
  image.append(12, '\0');  // image size and resolution
  put32(image, e.usedColours);
  image.resize(std::max<size_t>(e.headerBytes, 40), '\0');
  const char letter = static_cast<char>('a' + index);
  if (e.missing < 0 || e.headerWidth <= 0) return image.append(8, letter);  // no layout to lay out

  const uint64_t masks = e.compression == 3 && e.headerBytes == 40 ? 3 : 0;
  const uint64_t colours = e.usedColours ? std::min<uint32_t>(e.usedColours, 256) : e.bitCount <= 8 ? 1u << e.bitCount : 0;
  const uint64_t rows = static_cast<uint64_t>(doubledHeight / 2);
  const uint64_t width = static_cast<uint64_t>(e.headerWidth);
  const uint64_t rest = masks * 4 + colours * 4 + rows * (paddedRow(width, e.bitCount) + paddedRow(width, 1));
  return image.append(static_cast<size_t>(rest - static_cast<uint64_t>(e.missing)), letter);
}

std::string iconFile(const std::vector<Entry>& entries, uint16_t type = 1) {
  std::string directory, images;
  put16(directory, 0);
  put16(directory, type);
  put16(directory, static_cast<uint32_t>(entries.size()));
  const uint32_t firstImage = static_cast<uint32_t>(6 + 16 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::string image = entryImage(e, i);
    directory += static_cast<char>(e.width);
    directory += static_cast<char>(e.width);
    directory += static_cast<char>(e.colourCount);
    directory += '\0';
    put16(directory, 1);
    put16(directory, e.bitCount);
    put32(directory, static_cast<uint32_t>(e.size >= 0 ? e.size : static_cast<int64_t>(image.size())));
    put32(directory, static_cast<uint32_t>(e.offset >= 0 ? e.offset : firstImage + images.size()));
    images += image;
  }
  return directory + images;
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

      // The whole layout must be in the entry: each kind whole, then a byte short.
      {"1 bit: 2 colours", {laidOut(1, 0)}, DecodeStatus::decoded, 0},
      {"1 bit, a byte short", {laidOut(1, 1)}, DecodeStatus::truncated, 0},
      {"4 bits: 16 colours", {laidOut(4, 0)}, DecodeStatus::decoded, 0},
      {"4 bits, a byte short", {laidOut(4, 1)}, DecodeStatus::truncated, 0},
      {"8 bits, a byte short", {laidOut(8, 1)}, DecodeStatus::truncated, 0},
      {"8 bits without its mask", {laidOut(8, 10 * 4)}, DecodeStatus::truncated, 0},
      {"8 bits without its last colour row", {laidOut(8, 10 * 4 + 20)}, DecodeStatus::truncated, 0},
      {"8 bits with only its header and a little", {laidOut(8, -1)}, DecodeStatus::truncated, 0},
      {"24 bits: no colour table", {laidOut(24, 0)}, DecodeStatus::decoded, 0},
      {"24 bits, a byte short", {laidOut(24, 1)}, DecodeStatus::truncated, 0},
      {"32 bits with 2 used colours: a table", {laidOut(32, 0, 0, 2)}, DecodeStatus::decoded, 0},
      {"32 bits with 2 used colours, a byte short", {laidOut(32, 1, 0, 2)}, DecodeStatus::truncated, 0},
      {"8 bits with 3 used colours", {laidOut(8, 0, 0, 3)}, DecodeStatus::decoded, 0},
      {"8 bits with 3 used colours, a byte short", {laidOut(8, 1, 0, 3)}, DecodeStatus::truncated, 0},
      {"used colours beyond 256 count as 256", {laidOut(8, 0, 0, 100000)}, DecodeStatus::decoded, 0},
      {"used colours beyond 256, a byte short", {laidOut(8, 1, 0, 100000)}, DecodeStatus::truncated, 0},
      {"32-bit bit fields: 3 masks", {laidOut(32, 0, 3)}, DecodeStatus::decoded, 0},
      {"32-bit bit fields, a byte short", {laidOut(32, 1, 3)}, DecodeStatus::truncated, 0},
      {"a longer header: the table after it", {laidOut(8, 0, 0, 0, 108)}, DecodeStatus::decoded, 0},
      {"a longer header, a byte short", {laidOut(8, 1, 0, 0, 108)}, DecodeStatus::truncated, 0},
      {"a bit count the platform refuses goes on to it", {laidOut(7, 0)}, DecodeStatus::decoded, 0},
      {"a bit count of 65535 must be held too", {{32, 16, 1, 2, 65535, 40, -1, -1, 0, 0, -1}},
       DecodeStatus::truncated, 0},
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
      EXPECT_TRUE(picture.bytes.empty()) << c.name;
      continue;
    }
    const Entry& chosen = c.entries[c.chosen];
    EXPECT_EQ(picture.kind, PictureKind::icon) << c.name;
    EXPECT_EQ(picture.width, chosen.headerWidth) << c.name;
    EXPECT_EQ(picture.height, 10 + c.chosen) << c.name;
    EXPECT_EQ(picture.bitCount, chosen.bitCount) << c.name;
    // The chosen image, exactly as the file holds it.
    const std::string image = std::string(picture.bytes.data(), picture.bytes.data() + picture.bytes.size());
    EXPECT_EQ(image, entryImage(chosen, static_cast<size_t>(c.chosen))) << c.name;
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

TEST(IconDirectory, FilesThatImageMagickWrote) {
  const FixtureCase cases[] = {
      // 32 x 32 first, then 16 x 16, both with colour count 0: shown from the last entry.
      {"big_first.ico", PictureKind::icon, 16, 16, 32, 4302, 1128},
      // The 256 x 256 entry is a PNG: its size from the IHDR, not halved, and 32 bits.
      {"png_entry.ico", PictureKind::icon, 256, 256, 32, 4302, 103},
      // The directory's bit count holds the hot spot's y (9); the bitmap's header says 32.
      {"hot_spot.cur", PictureKind::cursor, 32, 32, 32, 22, 4264},
      // ImageMagick's PNG of 512 x 512 as a Vista-style entry, the largest size in use.
      {"png_512.ico", PictureKind::icon, 512, 512, 32, 22, 2395},
  };
  for (const FixtureCase& c : cases) {
    const std::string file = readFixture(std::string("icon/") + c.file);
    IconImage picture;
    ASSERT_EQ(decodeIconFile(viewOf(file), c.kind, picture), DecodeStatus::decoded) << c.file;
    EXPECT_EQ(picture.kind, c.kind) << c.file;
    EXPECT_EQ(picture.width, c.width) << c.file;
    EXPECT_EQ(picture.height, c.height) << c.file;
    EXPECT_EQ(picture.bitCount, c.bitCount) << c.file;
    ASSERT_EQ(picture.bytes.size(), c.imageBytes) << c.file;
    EXPECT_TRUE(file.compare(c.imageOffset, c.imageBytes,
                             reinterpret_cast<const char*>(picture.bytes.data()), c.imageBytes) == 0)
        << c.file;
  }
}

// An icon whose one entry is the given PNG file.
std::string iconAround(const std::string& png) {
  std::string file;
  put16(file, 0);
  put16(file, 1);
  put16(file, 1);
  file.append(4, '\0');  // 256 or more wide and high, no colour count, reserved
  put16(file, 1);
  put16(file, 32);
  put32(file, static_cast<uint32_t>(png.size()));
  put32(file, 6 + 16);
  return file + png;
}

struct PngEntryCase {
  const char* name;
  std::string file;
  DecodeStatus status;
  int32_t width = 0, height = 0;
};

// A PNG entry must decode whole, within the size gate, before the platform is given it, and the
// size that it is given is the PNG's own.
TEST(IconDirectory, PngEntriesDecodeFirst) {
  const PngEntryCase cases[] = {
      {"a whole PNG", iconAround(readFixture("png/rgba.png")), DecodeStatus::decoded, 7, 3},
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
    EXPECT_EQ(std::string(picture.bytes.data(), picture.bytes.data() + picture.bytes.size()), c.file.substr(22))
        << c.name << ": the PNG as the file holds it";
  }
}

}  // namespace
