// The packet that the scanner takes apart from Exiv2's JPEG and PNG readers must be the one those
// readers would have decoded, and hiding it must leave them nothing to decode and the bytes as they were.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scanner/metadata/HiddenXmp.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// Builds tiny JPEG and PNG files in memory and holds HiddenXmp against Exiv2's own reading of the
// same bytes. The byte helpers feed `segment` and `chunk`, `jpeg` and `png` join those into files,
// and each table row pairs a file with whether its packet should be hidden. For a hidden packet
// the order matters: Exiv2 reads the changed bytes and must find no XMP, the packet is decoded,
// the bytes are restored, and Exiv2 reads them again for comparison. A second test does the same
// with pictures from disk, where Exiv2's answer is taken before hiding.
const std::string packet =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"GIMP 2.10\"/>"
    "</rdf:RDF></x:xmpmeta>";

std::string be16(size_t n) { return {static_cast<char>(n >> 8), static_cast<char>(n)}; }
// The mask leaves `be16` just the low half: 0x00010203 becomes 00 01, then 02 03.
std::string be32(size_t n) { return be16(n >> 16) + be16(n & 0xFFFF); }

// The length counts its own two bytes but not the marker, so an empty body writes 00 02 and a body
// can hold at most 65533 bytes.
std::string segment(uint8_t marker, const std::string& body) { return std::string("\xFF") + char(marker) + be16(body.size() + 2) + body; }

// The count of 29 takes in the closing NUL, at which a plain C string would have ended.
const std::string xmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
// A scan header for one component, whose length of 8 is its own two bytes plus six, then the end
// marker. No image data follows, as just the metadata is read.
const std::string jpegEnd = std::string("\xFF\xDA") + be16(8) + std::string("\x01\x01\x00\x00\x3F\x00", 6) + "\xFF\xD9";

std::string jpeg(const std::vector<std::string>& segments) {
  std::string bytes = "\xFF\xD8";
  for (const std::string& s : segments) bytes += s;
  return bytes + jpegEnd;
}

// A TIFF of one entry, the given tag, for an Exif segment.
std::string exifWithTag(uint16_t tag) {
  std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4) + std::string("\x01\0", 2);
  // Little-endian, as "II" announces: 0x0131 is written 31 01. Then come type 2 (ASCII), a count
  // of 1 and four zero bytes of value.
  tiff += std::string{static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8)} + std::string("\x02\0\x01\0\0\0\0\0\0\0", 10);
  tiff += std::string(4, '\0');
  return std::string("Exif\0\0", 6) + tiff;
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  // The checksum covers type and data but not the length, which counts the data alone.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return be32(data.size()) + typed + be32(crc);
}

std::string png(const std::vector<std::string>& chunks) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes += chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5));
  for (const std::string& c : chunks) bytes += c;
  return bytes + chunk("IEND", "");
}

std::string itxt(const std::string& keyword, bool compressed, const std::string& text) {
  // After the keyword and its NUL come the compression flag, method 0, and an empty language and
  // translated keyword, each just its NUL.
  std::string data = keyword + '\0' + char(compressed ? 1 : 0) + '\0' + "" + '\0' + "" + '\0';
  if (!compressed) return chunk("iTXt", data + text);
  // `compressBound` gives the most room needed; `compress` then sets `size` to what it used, and
  // the rest is cut off.
  uLongf size = compressBound(text.size());
  std::string deflated(size, '\0');
  compress(reinterpret_cast<Bytef*>(&deflated[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  deflated.resize(size);
  return chunk("iTXt", data + deflated);
}

using Properties = std::vector<std::pair<std::string, std::string>>;

Properties propertiesOf(const Exiv2::XmpData& xmp) {
  Properties properties;
  for (const Exiv2::Xmpdatum& datum : xmp) properties.emplace_back(datum.key(), datum.toString());
  return properties;
}

// What Exiv2's reader decodes from the bytes (it keeps no copy of the packet as it found it).
Properties readersXmp(const std::string& bytes) {
  auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
  image->readMetadata();
  return propertiesOf(image->xmpData());
}

// Decodes with the same toolkit as `readersXmp`, so the two lists can be compared directly, order
// included.
Properties decoded(std::string_view packet) {
  Exiv2::XmpData xmp;
  Exiv2::XmpParser::decode(xmp, std::string(packet));
  return propertiesOf(xmp);
}

struct HidingCase {
  const char* name;
  std::string bytes;
  bool hidden;  // whether the packet is taken apart, or the file left to the toolkit's reader whole
};

TEST(HiddenXmp, TakesThePacketTheReaderWouldDecodeOrLeavesTheFileAlone) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  // A valid packet without properties, so it can't be mistaken for `packet`.
  const std::string other = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  const HidingCase cases[] = {
      {"a JPEG's packet", jpeg({segment(0xE1, xmpSignature + packet)}), true},
      {"the first of two JPEG packets", jpeg({segment(0xE1, xmpSignature + packet), segment(0xE1, xmpSignature + other)}), true},
      {"a JPEG packet after Exif", jpeg({segment(0xE1, exifWithTag(0x0131)), segment(0xE1, xmpSignature + packet)}), true},
      {"a JPEG without XMP", jpeg({segment(0xE1, exifWithTag(0x0131))}), true},
      {"Exif that may hold XMP of its own", jpeg({segment(0xE1, exifWithTag(0x02BC)), segment(0xE1, xmpSignature + packet)}), false},
      {"a PNG's uncompressed iTXt", png({itxt("XML:com.adobe.xmp", false, packet)}), true},
      {"a PNG packet after bytes before its first tag", png({itxt("XML:com.adobe.xmp", false, "\xEF\xBB\xBF  " + packet)}), true},
      {"a PNG's compressed iTXt", png({itxt("XML:com.adobe.xmp", true, packet)}), false},
      {"two PNG packets", png({itxt("XML:com.adobe.xmp", false, packet), itxt("XML:com.adobe.xmp", false, other)}), false},
      {"a PNG with an eXIf chunk", png({chunk("eXIf", exifWithTag(0x0131).substr(6)), itxt("XML:com.adobe.xmp", false, packet)}), false},
      {"a PNG whose chunk runs past the end", png({be32(1000) + "tEXt" + "Software"}), false},
      {"neither", std::string("GIF89a") + std::string(20, '\0'), false},
  };
  for (const HidingCase& c : cases) {
    // `hideIn` changes the string it is given, so it gets a copy. `restore` takes no argument, so
    // this string must stay in place and outlive `hidden`.
    std::string bytes = c.bytes;
    HiddenXmp hidden;
    ASSERT_EQ(hidden.hideIn(bytes), c.hidden) << c.name;
    if (!c.hidden) {
      EXPECT_EQ(bytes, c.bytes) << c.name;
      continue;
    }
    EXPECT_TRUE(readersXmp(bytes).empty()) << c.name << ": the reader still finds XMP";
    const Properties taken = decoded(hidden.packet());
    hidden.restore();
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(taken, readersXmp(bytes)) << c.name;
  }
}

// The real pictures that carry XMP, as Exiv2 reads them.
TEST(HiddenXmp, RealPicturesGiveTheReadersPacket) {
  size_t compared = 0;
  for (const char* name : {"ps-darkfire-bg.jpg", "ps-kytos-cern.jpg", "lightroom-landscape.jpg", "gimp-gdata-photo.jpg",
                           "ps-puzzle-table.png", "gimp-openmpt-icon.png", "inkscape-pdbfixer-logo.png", "ps-njoy-icon.png"}) {
    std::ifstream file(std::string(RETUSCAN_REAL_PICTURES) + "/" + name, std::ios::binary);
    if (!file) continue;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string original = bytes;
    const Properties expected = readersXmp(bytes);
    HiddenXmp hidden;
    if (!hidden.hideIn(bytes)) continue;
    // Without this, two empty lists would count as a match.
    EXPECT_FALSE(expected.empty()) << name;
    EXPECT_EQ(decoded(hidden.packet()), expected) << name;
    hidden.restore();
    EXPECT_EQ(bytes, original) << name;
    ++compared;
  }
  // A run that compared nothing shows as skipped, not passed.
  if (compared == 0) GTEST_SKIP() << "no real pictures in " RETUSCAN_REAL_PICTURES;
}

}  // namespace

#pragma GCC diagnostic pop
