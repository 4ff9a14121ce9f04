#include "scanner/evidence/ExifCamera.h"

#include <cstdint>

namespace {

constexpr uint16_t asciiType = 2, shortType = 3, longType = 4;
// A text tag longer than this is not a camera's name or a date: what it holds is cut there.
constexpr uint32_t mostTextBytes = 256;

struct Tiff {
  ByteReader bytes;
  bool bigEndian = false;
  uint16_t u16() { return bigEndian ? bytes.u16be() : bytes.u16le(); }
  uint32_t u32() { return bigEndian ? bytes.u32be() : bytes.u32le(); }
};

std::string textAt(Tiff& tiff, uint32_t count, size_t valueField) {
  const uint32_t shown = count < mostTextBytes ? count : mostTextBytes;
  size_t offset = valueField;
  if (count > 4) {
    tiff.bytes.seek(valueField);
    offset = tiff.u32();
  }
  ByteReader text = tiff.bytes.slice(offset, shown);
  if (text.failed()) return {};
  std::string value(reinterpret_cast<const char*>(text.data()), shown);
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

// A SHORT or LONG tag of one value, which the entry holds in its own value field.
std::optional<uint32_t> numberAt(Tiff& tiff, uint16_t type, uint32_t count, size_t valueField) {
  if (count != 1 || (type != shortType && type != longType)) return std::nullopt;
  tiff.bytes.seek(valueField);
  const uint32_t value = type == shortType ? tiff.u16() : tiff.u32();
  if (tiff.bytes.failed()) return std::nullopt;
  return value;
}

// The Exif IFD's pixel dimensions: what the camera says the picture it wrote measures.
void readPixelSize(Tiff tiff, uint32_t offset, ExifCamera& camera) {
  tiff.bytes.seek(offset);
  const uint16_t entries = tiff.u16();
  const size_t first = tiff.bytes.position();
  for (uint16_t i = 0; i < entries && !tiff.bytes.failed(); ++i) {
    tiff.bytes.seek(first + size_t{i} * 12);
    const uint16_t tag = tiff.u16(), type = tiff.u16();
    const uint32_t count = tiff.u32();
    if (tiff.bytes.failed()) break;
    if (tag != 0xA002 && tag != 0xA003) continue;
    Tiff at{tiff.bytes.slice(0, tiff.bytes.size()), tiff.bigEndian};
    (tag == 0xA002 ? camera.pixelWidth : camera.pixelHeight) = numberAt(at, type, count, first + size_t{i} * 12 + 8);
  }
}

}  // namespace

ExifCamera readExifCamera(ByteReader bytes) {
  ExifCamera camera;
  Tiff tiff{bytes};
  const uint16_t order = tiff.bytes.u16le();
  if (order != 0x4949 && order != 0x4D4D) return camera;
  tiff.bigEndian = order == 0x4D4D;
  if (tiff.u16() != 42) return camera;
  tiff.bytes.seek(tiff.u32());
  const uint16_t entries = tiff.u16();
  const size_t first = tiff.bytes.position();
  for (uint16_t i = 0; i < entries && !tiff.bytes.failed(); ++i) {
    tiff.bytes.seek(first + size_t{i} * 12);
    const uint16_t tag = tiff.u16(), type = tiff.u16();
    const uint32_t count = tiff.u32();
    if (tiff.bytes.failed()) break;
    const size_t valueField = first + size_t{i} * 12 + 8;
    if (tag == 0x0112 || tag == 0x8769) {
      Tiff at{tiff.bytes.slice(0, tiff.bytes.size()), tiff.bigEndian};
      const std::optional<uint32_t> value = numberAt(at, type, count, valueField);
      if (tag == 0x0112 && value && *value <= 0xFFFF) camera.orientation = static_cast<uint16_t>(*value);
      if (tag == 0x8769 && value) readPixelSize(Tiff{tiff.bytes.slice(0, tiff.bytes.size()), tiff.bigEndian}, *value, camera);
      continue;
    }
    std::string* slot = tag == 0x010F ? &camera.make
                        : tag == 0x0110 ? &camera.model
                        : tag == 0x0131 ? &camera.software
                        : tag == 0x0132 ? &camera.dateTime
                                        : nullptr;
    if (!slot || type != asciiType) continue;
    // A failed read of one tag's text leaves the others readable: each is read on a fresh reader.
    Tiff at{tiff.bytes.slice(0, tiff.bytes.size()), tiff.bigEndian};
    *slot = textAt(at, count, valueField);
  }
  return camera;
}
