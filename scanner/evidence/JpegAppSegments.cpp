/*
 * Recognises application segments by their signatures and reads the quality settings that two of
 * them carry. The caller finds a segment's kind first and hands the same body to the matching
 * reader, which skips the signature without checking it again. Readers are passed by value, so
 * each function starts from the body's first byte. The offsets put into `problem` count within
 * that body, not within the file.
 */
#include "scanner/evidence/JpegAppSegments.h"

#include "scanner/Limits.h"
#include "scanner/Problems.h"

#include <cstring>
#include <string_view>

namespace {

// The length is given because the signature ends in a zero byte, at which a plain literal would be
// cut.
constexpr std::string_view photoshopSignature{"Photoshop 3.0\0", 14};
constexpr std::string_view duckySignature = "Ducky";

bool beginsWith(ByteReader body, std::string_view signature) {
  const unsigned char* start = body.take(signature.size());
  return start && std::memcmp(start, signature.data(), signature.size()) == 0;
}

}  // namespace

std::optional<JpegAppSegment> appSegmentKind(uint8_t marker, ByteReader body) {
  switch (marker) {
    case 0xE0:
      if (beginsWith(body, {"JFIF\0", 5})) return JpegAppSegment::jfif;
      break;
    case 0xE1:
      if (beginsWith(body, {"Exif\0", 5})) return JpegAppSegment::exif;
      if (beginsWith(body, {"http://ns.adobe.com/xap/1.0/\0", 29})) return JpegAppSegment::xmp;
      if (beginsWith(body, {"http://ns.adobe.com/xmp/extension/\0", 35})) return JpegAppSegment::extendedXmp;
      break;
    case 0xEC:
      if (beginsWith(body, duckySignature)) return JpegAppSegment::ducky;
      break;
    case 0xED:
      if (beginsWith(body, photoshopSignature)) return JpegAppSegment::photoshop;
      break;
    case 0xEE:
      if (beginsWith(body, "Adobe")) return JpegAppSegment::adobe;
      break;
  }
  return std::nullopt;
}

bool readPhotoshopResources(ByteReader body, PhotoshopResources& resources, std::string& problem) {
  body.skip(photoshopSignature.size());
  while (!body.atEnd() && !body.failed()) {
    const size_t start = body.position();
    const unsigned char* type = body.take(4);
    if (type && std::memcmp(type, "8BIM", 4) != 0) {
      problem = problemText(Problem::resourceWithoutSignature, start);
      return false;
    }
    const uint16_t id = body.u16be();
    const uint8_t nameLength = body.u8();
    // An empty name skips 1 byte, a 3-byte name 3 and a 4-byte name 5, which with the length byte
    // makes 2, 4 and 6.
    body.skip(nameLength + ((nameLength + 1) & 1));  // the name with its length byte is padded to even
    const uint32_t size = body.u32be();
    ByteReader data = body.slice(body.position(), size);
    body.skip(size + (size & 1));
    // Both must have failed: where the data is whole and only the padding byte after an odd size
    // is missing, the last resource still counts, and the loop's own test ends the walk.
    if (body.failed() && data.failed()) {
      problem = problemText(Problem::resourcePastSegment, start);
      return false;
    }
    // The cap limits only the list; the walk goes on, so a quality resource beyond it is still
    // read.
    if (resources.resourceIds.size() < Limits::photoshopResourcesListed) resources.resourceIds.push_back(id);
    if (id == 0x0406) {
      // The dialogue's levels 0 to 12 are stored from -4 to 8 (checked against ExifTool's reading).
      const int16_t field = static_cast<int16_t>(data.u16be());
      if (data.failed()) {
        problem = problemText(Problem::qualityResourceLength, size);
        continue;
      }
      resources.qualityField = field;
      // A stored 0xFFFD is -3 and gives level 1; a value outside the range is kept as the field
      // alone.
      if (field >= -4 && field <= 8) resources.saveAsLevel = field + 4;
    }
  }
  return true;
}

std::optional<uint32_t> readDuckyQuality(ByteReader body, std::string& problem) {
  body.skip(duckySignature.size());
  // Records of a 16-bit tag and a 16-bit length, up to a tag of 0; tag 1 is the quality.
  while (!body.atEnd()) {
    const size_t start = body.position();
    const uint16_t tag = body.u16be();
    // A tag that could not be read is not taken for the end of the records; it goes on to the
    // failure test below.
    if (tag == 0 && !body.failed()) break;
    const uint16_t length = body.u16be();
    ByteReader record = body.slice(body.position(), length);
    body.skip(length);
    if (body.failed()) {
      problem = problemText(Problem::duckyRecordPastSegment, start);
      return std::nullopt;
    }
    if (tag == 1) {
      const uint32_t quality = record.u32be();
      if (!record.failed()) return quality;
      problem = problemText(Problem::duckyQualityLength, length);
      return std::nullopt;
    }
  }
  return std::nullopt;
}
