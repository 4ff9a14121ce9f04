#pragma once
// The scanner's own words for what it could not read, as libspng's spng_strerror gives its codes':
// each reader names a problem by its code and the facts that it knows, and the text is made here,
// the same for every reader that meets it. Exiv2's and the system's words pass through as they are.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

enum class Problem {
  // A file's metadata, in history_error and "metadata not read whole: ...".
  emptyFile,
  notRead,
  notARegularFile,
  fileNotRead,          // the system's reason
  webpChunkTooLarge,    // the chunk's type, its size
  extendedXmpTooLarge,  // its size
  extendedXmpInconsistent,
  extendedXmpIncomplete,
  packetDoesNotParse,  // which packet: "the XMP", "the extended XMP"
  noParserMemory,
  historyTooLarge,     // the bound in MiB
  xmpNotWellFormed,    // expat's words
  heifNotRead,         // the problem: one of the HEIF boxes' below
  // The helper process that read a file's metadata ended before it gave the file's row.
  readerDidNotStart,     // the system's reason
  readerDidNotStartInTime,  // the time allowed in seconds
  readerStopped,         // how: one of the six below
  readerTookTooLong,     // the time limit in seconds
  readerNeededTooMuchMemory,  // the memory limit, as "128 MiB"
  readerStackOverflow,
  readerSignal,          // the signal's number, its name
  readerException,       // the exception's code, as "0xC0000005"
  readerExitStatus,      // the status
  // A HEIF's boxes (container/BmffItems.h).
  boxCutShort,
  boxPastItsContainer,
  tooManyClaimed,          // what, the count, the bytes
  itemInfoCutShort,
  itemPastFileEnd,         // whose: "Exif", "XMP"
  itemRunsPastFileEnd,     // whose
  itemTooLarge,            // whose, the bound
  itemLocationFieldSize,   // the size
  itemLocationVersion,     // the version
  itemNotAtOffsets,        // whose
  itemLocationsCutShort,
  itemWithoutLocation,     // whose
  exifItemHeaderPastEnd,
  noMetaBox,
  noItemLocations,
  // A JPEG's head, in "JPEG not read whole: ...". Most follow where they were met: "DQT at 20".
  jpegNoStartOfImage,
  jpegByteOutside,    // at
  jpegBytesOutside,   // how many, at
  jpegEndBeforeScan,  // at
  jpegNoLength,       // the marker's name, at
  jpegShortLength,    // the marker's name, at, the length
  jpegLengthPastEnd,  // the marker's name, at, the length, the bytes there, the bytes it says
  jpegDataEndsBeforeScan,
  jpegWideTableInBaseline,  // the table's id
  quantTablePrecision,      // where, the precision
  quantTableCutShort,       // where, the id, the values read
  quantTableId,             // where, the id
  huffmanTableCutShort,     // where
  restartIntervalLength,    // where, the segment's length
  secondFrameHeader,        // where
  frameHeaderCutShort,      // where, the components read, the components it says
  invalidFrameHeader,       // where, what the standard rules out
  segmentProblem,           // where, the problem: a Photoshop or Ducky problem below
  resourceWithoutSignature,  // at
  resourcePastSegment,       // at
  qualityResourceLength,     // its size
  duckyRecordPastSegment,    // at
  duckyQualityLength,        // its length
  // A PNG's text chunks, in "PNG not read whole: ...", each then followed by " at byte N".
  pngEmptyKeyword,         // the chunk's type
  pngKeywordWithoutZero,   // the chunk's type
  pngCrcMismatch,          // the chunk's type, the keyword
  pngTextProblem,          // the chunk's type, the keyword, the problem: one of the four below
  pngNoCompressionMethod,
  pngUnknownCompressionMethod,  // the method
  pngTextDoesNotInflate,
  pngEndsInsideTags,
  pngTextCut,              // the chunk's type, the keyword, the bound in KiB
  pngProfileCut,           // the chunk's type, the keyword, the bound in KiB
  pngEndsInsideChunkHeader,
  pngNotAChunkType,
  pngLengthPastEnd,        // the chunk's type, the length
  pngEndsBeforeEnd,
  // A JPEG's coefficients, in the content piece's "undetermined (...)".
  contentTooFewBlocks,
  contentZeroStep,
  contentNoCoarserQuality,
  contentNotRead,  // the problem: libjpeg's words, or one of the two below
  contentNotEightBit,
  contentNoTable,
};

// The text of each problem, its facts standing for the {} in order.
constexpr std::string_view problemPattern(Problem problem) {
  switch (problem) {
    case Problem::emptyFile: return "empty file";
    case Problem::notRead: return "not read";
    case Problem::notARegularFile: return "not a regular file";
    case Problem::fileNotRead: return "could not read the file: {}";
    case Problem::webpChunkTooLarge: return "a WebP {} chunk of {} bytes";
    case Problem::extendedXmpTooLarge: return "extended XMP of {} bytes";
    case Problem::extendedXmpInconsistent: return "inconsistent extended XMP";
    case Problem::extendedXmpIncomplete: return "incomplete extended XMP";
    case Problem::packetDoesNotParse: return "{} does not parse";
    case Problem::noParserMemory: return "no memory for the XML parser";
    case Problem::historyTooLarge: return "an editing history of more than {} MiB";
    case Problem::xmpNotWellFormed: return "the XMP is not well-formed XML: {}";
    case Problem::heifNotRead: return "HEIF metadata not read: {}";
    case Problem::boxCutShort: return "a box is cut short";
    case Problem::boxPastItsContainer: return "a box runs past the end of what holds it";
    case Problem::tooManyClaimed: return "{} claim {} in {} bytes";
    case Problem::itemInfoCutShort: return "the item information is cut short";
    case Problem::itemPastFileEnd: return "the {} item lies past the file's end";
    case Problem::itemRunsPastFileEnd: return "the {} item runs past the file's end";
    case Problem::itemTooLarge: return "the {} item is larger than {} bytes";
    case Problem::itemLocationFieldSize: return "the item locations have fields of {} bytes";
    case Problem::itemLocationVersion: return "the item locations are of version {}";
    case Problem::itemNotAtOffsets: return "the {} item is stored other than at offsets in the file";
    case Problem::itemLocationsCutShort: return "the item locations are cut short";
    case Problem::itemWithoutLocation: return "the {} item has no location";
    case Problem::exifItemHeaderPastEnd: return "the Exif item's header lies past its end";
    case Problem::noMetaBox: return "no meta box";
    case Problem::noItemLocations: return "no item locations";
    case Problem::readerDidNotStart: return "the metadata reader did not start: {}";
    case Problem::readerDidNotStartInTime: return "the metadata reader did not start within {} s";
    case Problem::readerStopped: return "the metadata reader stopped: {}";
    case Problem::readerTookTooLong: return "it took longer than {} s";
    case Problem::readerNeededTooMuchMemory: return "it needed more than {} of memory";
    case Problem::readerStackOverflow: return "stack overflow";
    case Problem::readerSignal: return "signal {} ({})";
    case Problem::readerException: return "exception {}";
    case Problem::readerExitStatus: return "exit status {}";
    case Problem::jpegNoStartOfImage: return "not a JPEG: no start of image";
    case Problem::jpegByteOutside: return "1 byte outside any segment at {}";
    case Problem::jpegBytesOutside: return "{} bytes outside any segment at {}";
    case Problem::jpegEndBeforeScan: return "the end of image at {} before any start of scan";
    case Problem::jpegNoLength: return "{} at {} without its length";
    case Problem::jpegShortLength: return "{} at {}: a length of {}";
    case Problem::jpegLengthPastEnd: return "{} at {}: its length of {} runs past the end ({} of {} bytes there)";
    case Problem::jpegDataEndsBeforeScan: return "the data ends before any start of scan";
    case Problem::jpegWideTableInBaseline: return "a 16-bit quantization table {} in a baseline frame";
    case Problem::quantTablePrecision: return "{}: a table of precision {}";
    case Problem::quantTableCutShort: return "{}: table {} cut short after {} of 64 values";
    case Problem::quantTableId: return "{}: a table for id {}";
    case Problem::huffmanTableCutShort: return "{}: a Huffman table cut short";
    case Problem::restartIntervalLength: return "{}: a restart interval segment of {} bytes";
    case Problem::secondFrameHeader: return "{}: a second frame header";
    case Problem::frameHeaderCutShort: return "{}: a frame header cut short after {} of {} components";
    case Problem::invalidFrameHeader: return "{}: not a valid frame header ({})";
    case Problem::segmentProblem: return "{}: {}";
    case Problem::resourceWithoutSignature: return "an image resource without the 8BIM signature at {}";
    case Problem::resourcePastSegment: return "an image resource at {} that runs past the segment";
    case Problem::qualityResourceLength: return "a JPEG quality resource of {} bytes";
    case Problem::duckyRecordPastSegment: return "a Ducky record at {} that runs past the segment";
    case Problem::duckyQualityLength: return "a Ducky quality record of {} bytes";
    case Problem::pngEmptyKeyword: return "{}: empty keyword";
    case Problem::pngKeywordWithoutZero: return "{}: keyword without its zero byte within 80 bytes";
    case Problem::pngCrcMismatch: return "{} {}: CRC does not match; text given as written";
    case Problem::pngTextProblem: return "{} {}: {}";
    case Problem::pngNoCompressionMethod: return "ends before its compression method";
    case Problem::pngUnknownCompressionMethod: return "unknown compression method {}";
    case Problem::pngTextDoesNotInflate: return "compressed text does not inflate";
    case Problem::pngEndsInsideTags: return "ends inside its language tag or translated keyword";
    case Problem::pngTextCut: return "{} {}: text cut at {} KiB";
    case Problem::pngProfileCut: return "{} {}: profile cut at {} KiB";
    case Problem::pngEndsInsideChunkHeader: return "file ends inside a chunk's length or type";
    case Problem::pngNotAChunkType: return "not a chunk type; chunks after it not read";
    case Problem::pngLengthPastEnd: return "{}: length {} runs past the end of the file";
    case Problem::pngEndsBeforeEnd: return "file ends before IEND";
    case Problem::contentTooFewBlocks: return "too few blocks";
    case Problem::contentZeroStep: return "a quantization step of 0";
    case Problem::contentNoCoarserQuality: return "the last save's steps leave no coarser quality to look for";
    case Problem::contentNotRead: return "coefficients not read: {}";
    case Problem::contentNotEightBit: return "not an 8-bit picture";
    case Problem::contentNoTable: return "no quantization table for the first component";
  }
  return {};
}

namespace problemFacts {
inline std::string text(std::string_view fact) { return std::string(fact); }
template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
std::string text(Number fact) {
  return std::to_string(fact);
}
}  // namespace problemFacts

template <typename... Facts>
std::string problemText(Problem problem, const Facts&... facts) {
  const std::string given[] = {std::string(), problemFacts::text(facts)...};
  const std::string_view pattern = problemPattern(problem);
  std::string text;
  size_t next = 1;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "{}") == 0 && next < sizeof...(Facts) + 1) {
      text += given[next++];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}
