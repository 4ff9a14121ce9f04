#pragma once
// What a JPEG's marker segments up to its first start of scan show of the program that wrote them:
// the segments themselves, the quantization and Huffman tables, the frame, the application segments
// that programs sign, the comments and the quality that Photoshop records. Walked as Exiv2 walks a
// JPEG, so that both see the same segments; whatever cannot be read is told in `problems`, and the
// rest is still given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/BoundedList.h"
#include "scanner/Limits.h"

#include "scanner/evidence/QuantTables.h"
#include "values/ByteSet.h"

struct JpegSegment {
  uint8_t marker = 0;  // the byte after 0xFF: 0xDB for DQT, 0xE1 for APP1
  size_t offset = 0;   // of the 0xFF before the marker
  size_t length = 0;   // as the segment declares it (its length field included); 0 for a marker without one
};

struct JpegComponent {
  uint8_t id = 0;
  uint8_t horizontalSampling = 0;
  uint8_t verticalSampling = 0;
  uint8_t quantTable = 0;
};

struct JpegFrame {
  uint8_t type = 0;  // n of SOFn: 0 baseline, 1 extended, 2 progressive, 3 lossless, 9 arithmetic...
  uint8_t precision = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  std::vector<JpegComponent> components;
};

// Which of the standard's example Huffman tables (ITU-T T.81 Annex K.3) a DHT table is.
enum class StandardHuffman { none, luminance, chrominance };

struct HuffmanTableInfo {
  uint8_t tableClass = 0;  // 0 DC, 1 AC
  uint8_t id = 0;
  StandardHuffman standard = StandardHuffman::none;
};

// The application segments by which programs are known, by the signature each begins with.
enum class JpegAppSegment { jfif, exif, xmp, extendedXmp, photoshop, adobe, ducky };

struct PhotoshopResources {
  std::vector<uint16_t> resourceIds;  // each 8BIM resource, in order
  // Resource 0x0406, the JPEG quality of Photoshop's Save As: its first field as it stands, and the
  // level of the dialogue (0 to 12) that it means, when it means one.
  std::optional<int16_t> qualityField;
  std::optional<int> saveAsLevel;
};

struct JpegStructure {
  BoundedList<JpegSegment, Limits::jpegSegmentsListed> segments;  // up to and including the first SOS
  BoundedList<QuantTable, Limits::jpegTablesListed> quantTables;  // every definition, in file order
  // Each table id's last definition before the start of scan, which the scan uses.
  std::vector<QuantTable> quantTablesInEffect;
  std::optional<JpegFrame> frame;  // the first frame header whose values the standard allows
  BoundedList<HuffmanTableInfo, Limits::jpegTablesListed> huffmanTables;
  std::optional<uint16_t> restartInterval;
  bool conditioningTables = false;  // a DAC segment: arithmetic coding's conditioning tables
  bool invalidFrame = false;        // a frame marker whose header no decoder would take; not `frame`
  std::vector<JpegAppSegment> appSegments;  // in file order, each occurrence
  BoundedList<std::string, Limits::jpegCommentsListed> comments;  // each cut at Limits::jpegCommentBytes
  std::vector<size_t> commentLengths;  // each listed comment's whole length, cut or not
  std::optional<PhotoshopResources> photoshop;
  std::optional<uint32_t> duckyQuality;  // Save for Web's 0 to 100
  bool reachedScan = false;
  BoundedList<std::string, Limits::jpegProblemsListed> problems;  // what could not be read

  // The tables that the frame's components use, for comparison with an encoder's.
  QuantTableSet tablesInUse() const;
};

// SOF9 to SOF11 and SOF13 to SOF15 code the picture arithmetically, the others with Huffman tables.
inline bool isArithmeticCoding(uint8_t frameType) { return frameType >= 9 && frameType != 12; }

JpegStructure readJpegStructure(BytesRef bytes);
JpegStructure readJpegStructure(std::string_view head);

// "DQT", "SOF2", "APP13", "RST3", or "0xNN" for a marker that has no name.
std::string jpegMarkerName(uint8_t marker);
