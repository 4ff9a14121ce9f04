#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/evidence/ExifCamera.h"

namespace {

struct Tag {
  uint16_t id;
  uint16_t type;  // 2 ASCII
  std::string text;
  uint32_t declaredCount = 0;    // 0: the text's length
  uint32_t offsetOverride = 0;   // non-zero: where the entry says the text is, wherever it is
};

// A TIFF block in either byte order with one IFD of `tags`, texts past four bytes after the IFD.
std::string tiff(bool bigEndian, const std::vector<Tag>& tags) {
  std::string out;
  const auto u16 = [&](uint16_t v) {
    out += static_cast<char>(bigEndian ? v >> 8 : v & 0xFF);
    out += static_cast<char>(bigEndian ? v & 0xFF : v >> 8);
  };
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
  };
  out += bigEndian ? "MM" : "II";
  u16(42);
  u32(8);
  u16(static_cast<uint16_t>(tags.size()));
  uint32_t data = 8 + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  std::string texts;
  for (const Tag& tag : tags) {
    u16(tag.id);
    u16(tag.type);
    const uint32_t count = tag.declaredCount ? tag.declaredCount : static_cast<uint32_t>(tag.text.size());
    u32(count);
    if (tag.text.size() <= 4 && !tag.offsetOverride) {
      out += tag.text + std::string(4 - tag.text.size(), '\0');
    } else {
      u32(tag.offsetOverride ? tag.offsetOverride : data + static_cast<uint32_t>(texts.size()));
      texts += tag.text;
    }
  }
  u32(0);
  return out + texts;
}

ExifCamera read(const std::string& bytes) {
  return readExifCamera(ByteReader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

TEST(ExifCamera, TheCamerasTextTagsAsWrittenInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    const ExifCamera camera = read(tiff(bigEndian, {{0x010F, 2, std::string("NIKON CORPORATION\0", 18)},
                                                   {0x0110, 2, std::string("NIKON D5300\0", 12)},
                                                   {0x0131, 2, std::string("Ver.1.00 \0", 10)},
                                                   {0x0132, 2, std::string("2024:05:06 07:08:09\0", 20)}}));
    EXPECT_EQ(camera.make, "NIKON CORPORATION") << bigEndian;
    EXPECT_EQ(camera.model, "NIKON D5300") << bigEndian;
    EXPECT_EQ(camera.software, "Ver.1.00 ") << bigEndian;  // the padding is the summary's to take off
    EXPECT_EQ(camera.dateTime, "2024:05:06 07:08:09") << bigEndian;
  }
}

TEST(ExifCamera, WhatCannotBeReadLeavesTheRest) {
  // A text of four bytes stands in the entry itself; one whose offset runs past the end is dropped;
  // a count of four gigabytes reads at most the tag's bound; a tag of another type is not text.
  const ExifCamera camera = read(tiff(false, {{0x010F, 2, "Sony"},
                                              {0x0110, 2, "NIKON D5300", 0, 0xFFFFFFF0},
                                              {0x0131, 2, "Writer", 0xFFFFFFFF},
                                              {0x0132, 3, "2024"}}));
  EXPECT_EQ(camera.make, "Sony");
  EXPECT_EQ(camera.model, "");
  EXPECT_EQ(camera.software, "");
  EXPECT_EQ(camera.dateTime, "");
  EXPECT_EQ(read("II*\0").make, "");
  EXPECT_EQ(read("XX*\0\x08\0\0\0").make, "");
  EXPECT_EQ(read(std::string("II*\0\x08\0\0\0\xFF\xFF", 10)).make, "");
}

}  // namespace

namespace {

// A SHORT (3) or LONG (4) value as it stands in an entry's four-byte value field.
std::string valueField(bool bigEndian, uint16_t type, uint32_t value) {
  std::string out;
  const int bytes = type == 3 ? 2 : 4;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (bigEndian ? 8 * (bytes - 1 - i) : 8 * i));
  return out + std::string(4 - bytes, '\0');
}

struct SizeCase {
  const char* name;
  bool bigEndian;
  uint16_t widthType, heightType;  // 3 SHORT, 4 LONG, 2 ASCII
  uint32_t widthCount;             // 1 for a readable tag
  uint32_t width, height;          // as written
  std::optional<uint16_t> orientation;  // none: no tag
  std::optional<uint32_t> widthRead, heightRead;
};

TEST(ExifCamera, ThePixelSizeOfTheExifIfdAndTheOrientationAsStated) {
  const SizeCase cases[] = {
      {"LONG sizes, little-endian", false, 4, 4, 1, 3504, 2336, 6, 3504, 2336},
      {"SHORT sizes, big-endian", true, 3, 3, 1, 640, 480, 1, 640, 480},
      {"a SHORT and a LONG, no orientation", false, 3, 4, 1, 4000, 6000, std::nullopt, 4000, 6000},
      {"a width of two values is no width", true, 4, 4, 2, 3504, 2336, std::nullopt, std::nullopt, 2336},
      {"an ASCII width is no width", false, 2, 3, 1, 3504, 2336, 8, std::nullopt, 2336},
  };
  for (const SizeCase& c : cases) {
    const std::string sub = tiff(c.bigEndian, {{0xA002, c.widthType, valueField(c.bigEndian, c.widthType, c.width), c.widthCount},
                                               {0xA003, c.heightType, valueField(c.bigEndian, c.heightType, c.height), 1}});
    std::vector<Tag> first = {{0x010F, 2, std::string("Canon\0", 6)}};
    if (c.orientation) first.push_back({0x0112, 3, valueField(c.bigEndian, 3, *c.orientation), 1});
    first.push_back({0x8769, 4, std::string(4, '\0'), 1});
    // The Exif IFD pointer's value is where that IFD stands: after this block, past the sub-block's header.
    first.back().text = valueField(c.bigEndian, 4, static_cast<uint32_t>(tiff(c.bigEndian, first).size() + 8));
    const ExifCamera camera = read(tiff(c.bigEndian, first) + sub);
    EXPECT_EQ(camera.make, "Canon") << c.name;
    EXPECT_EQ(camera.pixelWidth, c.widthRead) << c.name;
    EXPECT_EQ(camera.pixelHeight, c.heightRead) << c.name;
    EXPECT_EQ(camera.orientation, c.orientation) << c.name;
  }
}

TEST(ExifCamera, AnExifIfdPointerPastTheBlockGivesNoSize) {
  for (bool bigEndian : {false, true}) {
    const ExifCamera camera = read(tiff(bigEndian, {{0x010F, 2, std::string("Canon\0", 6)},
                                                   {0x8769, 4, valueField(bigEndian, 4, 0x7FFFFFF0), 1}}));
    EXPECT_EQ(camera.make, "Canon");
    EXPECT_FALSE(camera.pixelWidth || camera.pixelHeight);
  }
}

// A TIFF file's first IFD describes its first picture; a raw file's is a preview before the sensor's data.
struct FirstPictureCase {
  const char* name;
  uint16_t type;                      // 3 SHORT, 4 LONG
  std::optional<uint32_t> subfileType;  // NewSubfileType as written; none: no tag
  bool subIfds;                       // a SubIFDs tag
  bool preview;
};

TEST(ExifCamera, TheFirstPicturesSizeAndWhetherItIsAPreview) {
  const FirstPictureCase cases[] = {
      {"SHORT sizes, no NewSubfileType", 3, std::nullopt, false, false},
      {"LONG sizes, NewSubfileType 0 (the main picture)", 4, 0, false, false},
      {"NewSubfileType 1, a reduced picture", 4, 1, false, true},
      {"NewSubfileType 5, reduced and a transparency mask", 3, 5, false, true},
      {"NewSubfileType 4, a transparency mask alone", 3, 4, false, false},
      {"SubIFDs after the first picture", 3, std::nullopt, true, true},
  };
  for (bool bigEndian : {false, true}) {
    for (const FirstPictureCase& c : cases) {
      std::vector<Tag> tags;
      if (c.subfileType) tags.push_back({0x00FE, 4, valueField(bigEndian, 4, *c.subfileType), 1});
      tags.push_back({0x0100, c.type, valueField(bigEndian, c.type, 6000), 1});
      tags.push_back({0x0101, c.type, valueField(bigEndian, c.type, 4000), 1});
      tags.push_back({0x010F, 2, std::string("NIKON\0", 6)});
      if (c.subIfds) tags.push_back({0x014A, 4, valueField(bigEndian, 4, 0), 1});
      const ExifCamera camera = read(tiff(bigEndian, tags));
      EXPECT_EQ(camera.make, "NIKON") << c.name;
      EXPECT_EQ(camera.imageWidth, 6000u) << c.name << bigEndian;
      EXPECT_EQ(camera.imageHeight, 4000u) << c.name << bigEndian;
      EXPECT_EQ(camera.firstIsPreview, c.preview) << c.name << bigEndian;
    }
  }
}

}  // namespace
