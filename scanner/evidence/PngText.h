#pragma once
// What a PNG's own text chunks say of the program that wrote it: each tEXt, zTXt or iTXt chunk whose
// keyword names a program, in file order, with the chunks that other readers take further (the eXIf
// chunk, whose Exif Software tag Exiv2 reads, and the XMP packet's iTXt chunk) only located, the
// TIFF blocks of hex-coded Exif profiles, and the picture's size, for the camera that Exif names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/BoundedList.h"
#include "scanner/Limits.h"
#include "scanner/metadata/ProgramFields.h"  // the keywords that name a program
#include "values/ByteSet.h"

enum class PngTextEncoding {
  Latin1,  // tEXt and zTXt hold ISO 8859-1; the text was decoded from it to UTF-8
  Utf8,    // iTXt holds UTF-8; the text is its bytes as stored
};

struct PngProgramText {
  std::string chunkType;  // "tEXt", "zTXt" or "iTXt"
  std::string keyword;    // as UTF-8 (keywords are Latin-1 in all three kinds)
  std::string text;       // as UTF-8, the program's name exactly as the file writes it
  PngTextEncoding encoding = PngTextEncoding::Latin1;
  bool compressed = false;  // zTXt, or iTXt with its compression flag set
  bool cut = false;         // the text went on past the most that is kept of one chunk
  bool crcMatches = true;   // the chunk's CRC is that of its type and data
  bool textUnreadable = false;  // compressed text that would not inflate; `text` is what came out
  size_t offset = 0;        // of the chunk's length field
};

// Something of the file that could not be read as the PNG format lays it out.
struct PngTextNote {
  size_t offset = 0;  // of the chunk concerned, or of the end of what was read
  std::string what;
};

struct PngTextEvidence {
  bool isPng = false;  // the PNG signature is there; nothing else is filled when it is not
  // In file order; further chunks whose keyword names a program only counted.
  BoundedList<PngProgramText, Limits::pngProgramTextsListed> programs;
  size_t textChunks = 0;                 // every tEXt, zTXt and iTXt chunk, whatever its keyword
  std::optional<size_t> exifOffset;      // the first eXIf chunk's offset
  std::string_view exif;                 // its data, a TIFF block, inside the bytes read
  // The picture's size as IHDR, the first chunk, gives it.
  std::optional<uint32_t> width, height;
  std::optional<size_t> xmpOffset;       // the first iTXt chunk keyed XML:com.adobe.xmp
  // The TIFF block of the first tEXt or zTXt chunk keyed "Raw profile type APP1" or "Raw profile type
  // exif" (of the first four) that holds one without JPEG's "Exif\0\0" before it, and its offset.
  std::optional<size_t> rawExifOffset;
  std::string rawExif;
  // The TIFF block of the first such profile that holds one after "Exif\0\0": Exiv2 reads its fields,
  // and the camera is read from it where the file has no eXIf chunk.
  std::string headedRawExif;
  bool reachedEnd = false;               // the walk met IEND
  BoundedList<PngTextNote, Limits::pngProblemsListed> notes;  // in file order
};

PngTextEvidence readPngText(BytesRef file);
