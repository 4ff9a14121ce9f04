#pragma once
// The bytes of a file that its history is read from. They are read, never mapped: a file that
// shrinks while it is read, or a page that the disk cannot give, is then a failed read of that file,
// where a mapping would fault and end the whole run. At most `Limits::metadataReadWholeBytes` bytes of a file are held
// at once, whatever its size.
#include <cstdint>
#include <string>
#include <string_view>

#include "scanner/Limits.h"
#include "scanner/container/FileKinds.h"
#include "scanner/platform/Files.h"

// Each read below answers whether it could read what it gives, and says why not in `reason`.
class FileReads {
public:
  explicit FileReads(ReadOnlyFile& file) : file_(file) {}
  int64_t size() const { return file_.size(); }
  // Up to `length` bytes from `offset`: fewer where the file ends sooner (it may have shrunk since
  // it was opened).
  bool read(int64_t offset, int64_t length, std::string& bytes, std::string& reason);

private:
  ReadOnlyFile& file_;
};


// A JPEG's segments up to and including the start of scan's header (or the end of image), walked as Exiv2's
// JPEG reader walks them (bytes between segments skipped up to the next 0xFF), so that the toolkit
// finds in them all it would find in the whole file; at most `Limits::metadataReadWholeBytes` bytes.
bool jpegHead(FileReads& file, std::string& head, std::string& reason);

// A WebP's chunk of the given type ("XMP ", "EXIF"), walked to chunk by chunk: empty where the file
// has none; the walk stops at the first chunk that claims more bytes than the file holds. A chunk over
// `Limits::xmpPacketBytes` is refused.
bool webpChunk(FileReads& file, const char* fourcc, std::string& chunk, std::string& reason);

// The first XMP packet in `bytes` longer than `longerThan`, found the way packets are meant to be
// found in files of any kind: from "<x:xmpmeta" to its end tag. Empty where there is none.
std::string_view packetIn(std::string_view bytes, size_t longerThan);

// The first XMP packet of a file too large to read whole: its start found piece by piece, then at
// most `Limits::metadataReadWholeBytes` bytes from there. Empty where there is none, or its end tag lies beyond them.
bool firstPacketOf(FileReads& file, std::string& packet, std::string& reason);
