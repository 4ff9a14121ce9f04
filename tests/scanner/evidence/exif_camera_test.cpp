#include <gtest/gtest.h>

#include <cstdint>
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
