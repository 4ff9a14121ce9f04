#include "scanner/evidence/ExifCamera.h"

#include <cstdint>

#include "scanner/Limits.h"
#include "scanner/text/Utf8.h"

namespace {

constexpr uint16_t asciiType = 2, shortType = 3, longType = 4;

struct Tiff {
  ByteReader bytes;
  bool bigEndian = false;
  uint16_t u16() { return bigEndian ? bytes.u16be() : bytes.u16le(); }
  uint32_t u32() { return bigEndian ? bytes.u32be() : bytes.u32le(); }
};

std::string textAt(Tiff& tiff, uint32_t count, size_t valueField) {
  const uint32_t shown = count < Limits::exifTextBytes ? count : Limits::exifTextBytes;
  size_t offset = valueField;
  if (count > 4) {
    tiff.bytes.seek(valueField);
    offset = tiff.u32();
  }
  ByteReader text = tiff.bytes.slice(offset, shown);
  if (text.failed()) return {};
  std::string value(reinterpret_cast<const char*>(text.data()), shown);
  while (!value.empty() && value.back() == '\0') value.pop_back();
  // As the metadata reader gives the same fields, so that the two compare: Latin-1 where not UTF-8.
  return utf8OrLatin1(value);
}

// A SHORT or LONG tag of one value, which the entry holds in its own value field.
std::optional<uint32_t> numberAt(Tiff& tiff, uint16_t type, uint32_t count, size_t valueField) {
  if (count != 1 || (type != shortType && type != longType)) return std::nullopt;
  tiff.bytes.seek(valueField);
  const uint32_t value = type == shortType ? tiff.u16() : tiff.u32();
  if (tiff.bytes.failed()) return std::nullopt;
  return value;
}

struct IfdEntry {
  uint16_t tag, type;
  uint32_t count;
  size_t valueField;  // where the entry's value, or its offset, stands
};

// Calls visit(entry, reader) for each 12-byte entry of the IFD at `offset`, each with a fresh reader
// of the whole TIFF: a failed read of one entry's value leaves the others readable.
template <typename Visit>
void forEachEntry(Tiff tiff, size_t offset, Visit visit) {
  tiff.bytes.seek(offset);
  const uint16_t entries = tiff.u16();
  const size_t first = tiff.bytes.position();
  for (uint16_t i = 0; i < entries && !tiff.bytes.failed(); ++i) {
    const size_t at = first + size_t{i} * 12;
    tiff.bytes.seek(at);
    const IfdEntry entry{tiff.u16(), tiff.u16(), tiff.u32(), at + 8};  // read in order, left to right
    if (tiff.bytes.failed()) break;
    Tiff fresh{tiff.bytes.slice(0, tiff.bytes.size()), tiff.bigEndian};
    visit(entry, fresh);
  }
}

// The Exif IFD's pixel dimensions: what the camera says the picture it wrote measures.
void readPixelSize(const Tiff& tiff, uint32_t offset, ExifCamera& camera) {
  forEachEntry(tiff, offset, [&](const IfdEntry& entry, Tiff& at) {
    if (entry.tag == 0xA002 || entry.tag == 0xA003)
      (entry.tag == 0xA002 ? camera.pixelWidth : camera.pixelHeight) =
          numberAt(at, entry.type, entry.count, entry.valueField);
  });
}

}  // namespace

ExifCamera readExifCamera(ByteReader bytes) {
  ExifCamera camera;
  Tiff tiff{bytes};
  const uint16_t order = tiff.bytes.u16le();
  if (order != 0x4949 && order != 0x4D4D) return camera;
  tiff.bigEndian = order == 0x4D4D;
  if (tiff.u16() != 42) return camera;
  const uint32_t firstIfd = tiff.u32();
  forEachEntry(tiff, firstIfd, [&](const IfdEntry& entry, Tiff& at) {
    if (entry.tag == 0x014A) {
      camera.firstIsPreview = true;
      return;
    }
    if (entry.tag == 0x0112 || entry.tag == 0x8769 || entry.tag == 0x0100 || entry.tag == 0x0101 || entry.tag == 0x00FE) {
      const std::optional<uint32_t> value = numberAt(at, entry.type, entry.count, entry.valueField);
      if (entry.tag == 0x0112 && value && *value <= 0xFFFF) camera.orientation = static_cast<uint16_t>(*value);
      if (entry.tag == 0x8769 && value) readPixelSize(tiff, *value, camera);
      if (entry.tag == 0x0100) camera.imageWidth = value;
      if (entry.tag == 0x0101) camera.imageHeight = value;
      if (entry.tag == 0x00FE && value && (*value & 1) != 0) camera.firstIsPreview = true;
      return;
    }
    std::string* slot = entry.tag == 0x010F   ? &camera.make
                        : entry.tag == 0x0110 ? &camera.model
                        : entry.tag == 0x0131 ? &camera.software
                        : entry.tag == 0x0132 ? &camera.dateTime
                                              : nullptr;
    if (slot && entry.type == asciiType) *slot = textAt(at, entry.count, entry.valueField);
  });
  return camera;
}
