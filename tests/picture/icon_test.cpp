#include <gtest/gtest.h>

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

// One directory entry and the image it points at: a BITMAPINFOHEADER and a few bytes of pixels.
struct Entry {
  uint8_t width, colourCount;
  // The image's own header; a height of 0 gives each entry its own, 2 × (10 + its index), so the
  // decoded height tells which entry was chosen.
  int32_t headerWidth = 16, headerHeight = 0;
  uint16_t bitCount = 8;
  uint32_t headerBytes = 40;
  int64_t offset = -1, size = -1;  // overrides of where the directory says the image is
};

std::string iconFile(const std::vector<Entry>& entries, uint16_t type = 1) {
  std::string directory, images;
  put16(directory, 0);
  put16(directory, type);
  put16(directory, static_cast<uint32_t>(entries.size()));
  const uint32_t firstImage = static_cast<uint32_t>(6 + 16 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::string image;
    put32(image, e.headerBytes);
    put32(image, static_cast<uint32_t>(e.headerWidth));
    put32(image, static_cast<uint32_t>(e.headerHeight ? e.headerHeight : 2 * (10 + static_cast<int32_t>(i))));
    put16(image, 1);
    put16(image, e.bitCount);
    image.append(24, '\0');
    image.append(8, static_cast<char>('a' + i));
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
      {"offset at the end of the file", {{32, 16, 16, 0, 8, 40, 6 + 16 + 40 + 8}}, DecodeStatus::truncated, 0},
      {"size past the end of the file", {{32, 16, 16, 0, 8, 40, -1, 49}}, DecodeStatus::truncated, 0},
      {"offset and size whose sum wraps", {{32, 16, 16, 0, 8, 40, 22, 0xFFFFFFF0}}, DecodeStatus::truncated, 0},
      {"image shorter than its header", {{32, 16, 16, 0, 8, 40, -1, 20}}, DecodeStatus::truncated, 0},
      {"header smaller than a BITMAPINFOHEADER", {{32, 16, 16, 0, 8, 12}}, DecodeStatus::malformed, 0},
      {"height 1 halves to nothing", {{32, 16, 16, 1}}, DecodeStatus::malformed, 0},
      {"negative width", {{32, 16, -16}}, DecodeStatus::malformed, 0},
      {"no entries", {}, DecodeStatus::malformed, 0},
  };
  for (const DirectoryCase& c : cases) {
    const std::string file = iconFile(c.entries);
    DecodedPicture picture;
    picture.width = -7;
    ASSERT_EQ(decodeIconFile(viewOf(file), PictureKind::icon, picture), c.status) << c.name;
    if (c.status != DecodeStatus::decoded) {
      EXPECT_EQ(picture.width, -7) << c.name << ": the picture stays untouched";
      EXPECT_TRUE(picture.pixels.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(picture.kind, PictureKind::icon) << c.name;
    EXPECT_EQ(picture.layout, PixelLayout::iconImage) << c.name;
    EXPECT_EQ(picture.width, c.entries[c.chosen].headerWidth) << c.name;
    EXPECT_EQ(picture.height, 10 + c.chosen) << c.name;
    EXPECT_EQ(picture.iconBitCount, 8) << c.name;
    // The chosen image, header and pixels, exactly as the file holds it.
    const std::string image = std::string(picture.pixels.data(), picture.pixels.data() + picture.pixels.size());
    ASSERT_EQ(image.size(), 48u) << c.name;
    EXPECT_EQ(image.back(), static_cast<char>('a' + c.chosen)) << c.name;
    EXPECT_NE(file.find(image), std::string::npos) << c.name;
  }
}

TEST(IconDirectory, DirectoryShorterThanItsCount) {
  std::string file = iconFile({{32, 16}}).substr(0, 6 + 16);
  file[4] = 2;  // two entries, one there
  DecodedPicture picture;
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
  };
  for (const FixtureCase& c : cases) {
    const std::string file = readFixture(std::string("icon/") + c.file);
    DecodedPicture picture;
    ASSERT_EQ(decodeIconFile(viewOf(file), c.kind, picture), DecodeStatus::decoded) << c.file;
    EXPECT_EQ(picture.kind, c.kind) << c.file;
    EXPECT_EQ(picture.width, c.width) << c.file;
    EXPECT_EQ(picture.height, c.height) << c.file;
    EXPECT_EQ(picture.iconBitCount, c.bitCount) << c.file;
    ASSERT_EQ(picture.pixels.size(), c.imageBytes) << c.file;
    EXPECT_TRUE(file.compare(c.imageOffset, c.imageBytes,
                             reinterpret_cast<const char*>(picture.pixels.data()), c.imageBytes) == 0)
        << c.file;
  }
}

}  // namespace
