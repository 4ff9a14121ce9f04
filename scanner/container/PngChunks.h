#pragma once
// A PNG's chunks one at a time (PNG, 5.3): a 4-byte length, a 4-byte type, the data, a CRC over the
// type and data, which no reader here needs. Whoever walks a PNG's chunks (the hiding of its XMP, the
// evidence's text reader, the metadata's read of a file by its chunks) takes them from here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scanner/container/FileKinds.h"

constexpr size_t pngChunkHeaderBytes = 8, pngChunkCrcBytes = 4;
// A chunk's length is at most 2^31 - 1 bytes (PNG, 5.3); Exiv2's reader gives up on a larger one.
constexpr uint32_t pngLargestChunk = 0x7FFFFFFF;

struct PngChunkHeader {
  uint32_t length = 0;
  std::string_view type;  // four bytes, as they stand
};

// The big-endian number at `at`, where four bytes stand.
inline uint32_t pngNumberAt(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The header at `at`, where pngChunkHeaderBytes stand.
inline PngChunkHeader pngChunkHeaderAt(std::string_view bytes, size_t at = 0) {
  return {pngNumberAt(bytes, at), bytes.substr(at + 4, 4)};
}

// Chunk types are four ASCII letters (PNG, 5.4).
inline bool isPngChunkType(std::string_view type) {
  return type.size() == 4 && std::all_of(type.begin(), type.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

struct PngChunk {
  size_t offset = 0;  // of its length field
  uint32_t length = 0;
  std::string_view type;
  size_t dataOffset = 0;
  std::string_view data;  // cut where the bytes end
  bool dataWhole = false;  // all `length` bytes of its data are there
  bool crcFound = false;   // and its CRC after them
  uint32_t crc = 0;        // where found
};

class PngChunks {
 public:
  // Where the bytes ended when the walk did.
  enum class End {
    none,         // not yet
    atChunk,      // where a chunk would begin
    inHeader,     // inside a chunk's length or type
    inChunk,      // inside the data or CRC of the last chunk given
  };

  // `bytes` from the signature, which is not checked; the walk begins after it.
  explicit PngChunks(std::string_view bytes, size_t from = pngSignature.size()) : bytes_(bytes), place_(from) {}

  // The next chunk, or false at the bytes' end. A chunk that the bytes cut is given, and ends the walk;
  // an IEND does not: what follows it is the caller's to take or leave.
  bool next(PngChunk& chunk) {
    chunk = PngChunk();
    if (end_ != End::none) return false;
    const size_t left = place_ < bytes_.size() ? bytes_.size() - place_ : 0;
    if (left < pngChunkHeaderBytes) {
      end_ = left == 0 ? End::atChunk : End::inHeader;
      return false;
    }
    const PngChunkHeader header = pngChunkHeaderAt(bytes_, place_);
    chunk.offset = place_;
    chunk.length = header.length;
    chunk.type = header.type;
    chunk.dataOffset = place_ + pngChunkHeaderBytes;
    const size_t room = left - pngChunkHeaderBytes;
    chunk.dataWhole = chunk.length <= room;
    chunk.data = bytes_.substr(chunk.dataOffset, std::min<size_t>(chunk.length, room));
    chunk.crcFound = chunk.dataWhole && room - chunk.length >= pngChunkCrcBytes;
    if (!chunk.crcFound) {
      end_ = End::inChunk;
      return true;
    }
    chunk.crc = pngNumberAt(bytes_, chunk.dataOffset + chunk.length);
    place_ = chunk.dataOffset + chunk.length + pngChunkCrcBytes;
    return true;
  }

  End end() const { return end_; }
  // Where the walk stands: just after the last chunk given whole.
  size_t place() const { return place_; }

 private:
  std::string_view bytes_;
  size_t place_;
  End end_ = End::none;
};

// Where the chunks of a PNG that were read apart from its image data stood in the file: the offset of
// each in the bytes kept, beside its offset in the file, so that what is told of a chunk names the
// file's own place. Empty where the bytes kept are the file's.
class PngChunkPlaces {
 public:
  void add(size_t kept, size_t inFile) { places_.push_back({kept, inFile}); }
  void clear() { places_.clear(); }
  // The file's offset of an offset in the bytes kept, at or after the first chunk kept.
  size_t inFile(size_t kept) const {
    const auto after = std::upper_bound(places_.begin(), places_.end(), kept,
                                        [](size_t offset, const Place& place) { return offset < place.kept; });
    if (after == places_.begin()) return kept;
    const Place& place = *(after - 1);
    return place.inFile + (kept - place.kept);
  }

 private:
  struct Place {
    size_t kept, inFile;
  };
  std::vector<Place> places_;
};
