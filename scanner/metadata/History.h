#pragma once
// What a full metadata reader (Exiv2) finds in a file beside the window's verdict, which only knows
// one spelling of one field: the XMP editing history (xmpMM:History) in whatever form the packet
// takes, and the Exif, IPTC and XMP fields that name the program that wrote the file.
#include <string>
#include <vector>

#include "scanner/metadata/HistoryBytes.h"

struct HistoryEvent {
  std::string action, when, softwareAgent, changed;  // UTF-8; empty where the event lacks the field
};

// Which of a file's metadata blocks a field was read from.
enum class MetadataBlock { exif, iptc, xmp };

// A field that names a program: one of the Exif, IPTC and XMP lines of ProgramFields.h.
struct ProgramField {
  MetadataBlock block = MetadataBlock::xmp;
  std::string detail;   // "Exif Software", "XMP CreatorTool"
  std::string program;  // as the file writes it
  // When the block says it was last saved, as the file writes it, where it says: an XMP field's is its
  // packet's (xmp:ModifyDate, else xmp:MetadataDate, else xmp:CreateDate). Empty elsewhere.
  std::string when;
};

struct FileMetadata {
  std::vector<HistoryEvent> events;  // in the order of the history's sequence
  std::vector<ProgramField> fields;  // only when asked for; in Exif, IPTC, XMP order, each block's own order
  std::string error;                 // why the file's metadata could not be read; empty when it was
  // The Exif block (a TIFF block) where the reader took it out of its container itself, as a HEIF's
  // Exif item, for the evidence's camera; empty elsewhere.
  std::string exifTiff;
};

// Which bytes of the file the metadata was read from, for the readers of the container's own
// structure that look at the same bytes.
enum class BytesRead {
  none,
  jpegHead,  // a JPEG's segments up to its image data
  webpChunks,  // a WebP's EXIF and XMP chunks and its first chunk's head, as a WebP of their own (webpMetadataChunks)
  whole,     // the whole file
  pngChunks, // a PNG's chunks but its image data, as a PNG of their own (pngMetadataChunks)
  packet,    // only the first XMP packet of a file too large to read whole
};

// Once, before the first read: sets up the XMP toolkit and silences Exiv2's own warnings, which
// the error field replaces.
void startHistoryReading();

// Safe to call from any thread; the XMP decoding itself runs one file at a time. `bytes` is left
// holding what was read, `read` saying which part of the file it is, and `places` where the chunks of
// a PNG read by its chunks stood in the file.
// `along` holds the walks of a JPEG's head or a PNG's chunks over the bytes that the verdict's read has
// given already.
FileMetadata readMetadata(ReadOnlyFile& file, bool withFields, std::string& bytes, BytesRead& read,
                          PngChunkPlaces& places, WalksAlong* along = nullptr);
FileMetadata readMetadata(const NativePath& path, bool withFields = false);

// How readMetadata would read this file: whole (neither a JPEG, a PNG nor a WebP, and small enough), so
// that a caller may read it once for both its verdict and its metadata; by a JPEG's head or a PNG's
// chunks, whose walks may take their bytes from the verdict's pieces; or in other parts of its own.
enum class MetadataRead { whole, jpegHead, pngChunks, inParts };
MetadataRead metadataReadOf(ReadOnlyFile& file);
// The metadata of a file from its bytes read whole, as readMetadata would read them; `whole` is as it
// was when this returns.
FileMetadata readMetadataOfWhole(std::string& whole, bool withFields);
