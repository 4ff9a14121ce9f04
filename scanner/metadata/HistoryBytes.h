#pragma once
// The bytes of a file that its history is read from. They are read, never mapped: a file that
// shrinks while it is read, or a page that the disk cannot give, is then a failed read of that file,
// where a mapping would fault and end the whole run. At most `Limits::metadataReadWholeBytes` bytes of a file are held
// at once, whatever its size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scanner/Limits.h"
#include "scanner/container/FileKinds.h"
#include "scanner/container/PngChunks.h"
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
// finds in them all it would find in the whole file; at most `Limits::metadataReadWholeBytes` bytes. They are taken from
// the bytes given as they are read elsewhere (the verdict's pieces), and read from the file where
// those stop short.
class JpegHeadWalk {
 public:
  // The file's bytes from `offset`; only those that follow the bytes given before are taken.
  void take(int64_t offset, const unsigned char* bytes, int64_t count);
  bool finish(FileReads& file, std::string& head, std::string& reason);

 private:
  bool walk();

  std::string head_;
  size_t place_ = jpegStartOfImage.size();
  bool done_ = false;
  size_t endAtFileEnd_ = std::string::npos;  // where the head ends if the file ends within the start of scan
};


// A PNG's chunks but its image data (IDAT, and APNG's fdAT), as a PNG of their own up to its IEND, and
// where each chunk stood in the file: every reader here of a PNG's metadata (Exiv2's, the hiding of
// its XMP, the evidence's text reader) reads none of the image data, and stops at IEND. The chunks
// are taken from the bytes given as they are read elsewhere (the verdict's pieces), and read from
// the file, chunk by chunk with the image data passed over, where those stop short.
class PngMetadataWalk {
 public:
  explicit PngMetadataWalk(int64_t fileSize) : size_(fileSize), mostReads_(256 + fileSize / 4096) {}
  // The file's bytes from `offset`; only those that follow the bytes given before are taken.
  void take(int64_t offset, const unsigned char* bytes, int64_t count);
  // Reads on from the file where the bytes given stopped short. `laidOut` is false, with nothing
  // kept, where the chunks are not laid out whole up to an IEND within the file (or are too many to
  // read one by one): the readers' ways with broken files follow the bytes, so such a file is theirs
  // to read whole.
  bool finish(FileReads& file, std::string& kept, PngChunkPlaces& places, bool& laidOut, std::string& reason);

 private:
  enum class Stage { header, chunk, skip, done, broken };
  void startChunk();

  int64_t size_;
  // Each chunk passed over costs a read of the header after it: past this many reads, chunks so
  // small cost less read whole.
  int64_t mostReads_;
  Stage stage_ = Stage::header;
  int64_t fed_ = 0;                                      // the bytes given so far end here
  int64_t place_ = static_cast<int64_t>(pngSignature.size());  // of the chunk being walked
  int64_t until_ = 0;                                    // its end, its CRC included
  bool last_ = false;                                    // it is the IEND
  std::string header_;                                   // its header, as far as given
  std::string kept_{pngSignature};
  PngChunkPlaces places_;
};

// The walks of a file's structure that take their bytes from the verdict's pieces as they pass.
struct WalksAlong {
  std::optional<JpegHeadWalk> jpeg;
  std::optional<PngMetadataWalk> png;
  void take(int64_t offset, const unsigned char* bytes, int64_t count) {
    if (jpeg) jpeg->take(offset, bytes, count);
    if (png) png->take(offset, bytes, count);
  }
};

// A WebP's chunks that its metadata is read from, as a WebP of their own (WebpChunks.h): its first
// XMP chunk and, `withExif`, its first EXIF chunk and the head of its first chunk, which gives the
// picture's size. One walk, chunk by chunk, finds them; it stops at the first chunk that claims more
// bytes than the file holds. A chunk over `Limits::xmpPacketBytes` is refused. A chunk that could not
// be read is left out, `reason` saying why, the EXIF's before the XMP's; the others are still kept.
void webpMetadataChunks(FileReads& file, bool withExif, std::string& kept, std::string& reason);

// The first XMP packet in `bytes` longer than `longerThan`, found the way packets are meant to be
// found in files of any kind: from "<x:xmpmeta" to its end tag. Empty where there is none.
std::string_view packetIn(std::string_view bytes, size_t longerThan);

// The first XMP packet of a file too large to read whole: its start found piece by piece, then at
// most `Limits::metadataReadWholeBytes` bytes from there. Empty where there is none, or its end tag lies beyond them.
bool firstPacketOf(FileReads& file, std::string& packet, std::string& reason);
