#include "scanner/evidence/PngText.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/container/PngChunks.h"
#include "scanner/text/Utf8.h"
#include "values/ByteReader.h"

namespace {

// PNG's keywords are 1 to 79 bytes; a zero byte must follow within that.
constexpr size_t maxKeywordBytes = 79;

// The length of the longest start of `count` bytes that does not end inside a UTF-8 sequence, so
// that cutting a text leaves no half character behind. Invalid bytes are left as they are.
size_t utf8PrefixLength(const unsigned char* bytes, size_t count) {
  size_t start = count;
  for (size_t back = 0; back < 4 && start > 0; ++back) {
    const unsigned char c = bytes[start - 1];
    if ((c & 0xC0) != 0x80) {
      const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return count - (start - 1) >= need ? count : start - 1;
    }
    --start;
  }
  return count;
}

struct Inflated {
  std::string bytes;
  bool cut = false;
  bool failed = false;
};

// Inflates a zlib stream into at most `most` bytes, stopping as soon as there are more.
Inflated inflateBounded(const unsigned char* data, size_t size, size_t most = Limits::pngTextBytes) {
  Inflated result;
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) {
    result.failed = true;
    return result;
  }
  // One byte more than is kept tells a text of exactly the limit from a longer one.
  result.bytes.resize(most + 1);
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<unsigned char*>(&result.bytes[0]);
  stream.avail_out = static_cast<uInt>(result.bytes.size());
  int status = Z_OK;
  while (status == Z_OK && stream.avail_out > 0) {
    status = inflate(&stream, Z_NO_FLUSH);
  }
  const size_t produced = result.bytes.size() - stream.avail_out;
  // Full output with the stream not ended means more text would have come; a stream that ends
  // before its data does, or whose data runs out, is broken.
  if (produced > most) {
    result.cut = true;
  } else if (status != Z_STREAM_END) {
    result.failed = true;
  }
  inflateEnd(&stream);
  result.bytes.resize(produced > most ? most : produced);
  return result;
}

class ChunkWalk {
 public:
  explicit ChunkWalk(PngTextEvidence& evidence) : evidence_(evidence) {}

  void note(size_t offset, std::string what) { evidence_.notes.add({offset, std::move(what)}); }

  // A text chunk's data: its keyword, then what follows the keyword's zero byte.
  void readText(const std::string& type, const unsigned char* typeBytes, ByteReader data, uint32_t storedCrc,
                size_t offset) {
    ++evidence_.textChunks;
    const unsigned char* bytes = data.data();
    const size_t size = data.size();
    const size_t searched = size < maxKeywordBytes + 1 ? size : maxKeywordBytes + 1;
    const void* zero = size > 0 ? std::memchr(bytes, 0, searched) : nullptr;
    if (zero == nullptr || zero == bytes) {
      note(offset, problemText(zero ? Problem::pngEmptyKeyword : Problem::pngKeywordWithoutZero, type));
      return;
    }
    const size_t keywordLength = static_cast<const unsigned char*>(zero) - bytes;
    const std::string keyword = latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), keywordLength));
    data.skip(keywordLength + 1);
    if (type == "iTXt" && keyword == "XML:com.adobe.xmp" && !evidence_.xmpOffset) {
      evidence_.xmpOffset = offset;
    }
    // ImageMagick keeps an APP1 segment of XMP under the same keyword, so more than one is looked
    // into; a few at most, each inflated to at most Limits::pngRawProfileBytes.
    if ((keyword == "Raw profile type APP1" || keyword == "Raw profile type exif") && type != "iTXt" &&
        !evidence_.rawExifOffset && rawProfilesRead_ < Limits::pngRawProfilesRead) {
      ++rawProfilesRead_;
      return readRawExif(type, keyword, data, offset);
    }
    if (!pngKeywordNamesProgram(keyword)) return;
    if (evidence_.programs.full()) {
      evidence_.programs.countNotListed();
      return;
    }
    PngProgramText text;
    text.chunkType = type;
    text.keyword = keyword;
    text.offset = offset;
    // Only the chunks given are checked: the other chunks' CRCs, the image data's among them, are
    // the decoder's concern. A mismatch leaves the text given, marked: the length still frames the
    // chunk, and the bytes are what the file says, damaged or edited after it was written.
    uint32_t crc = static_cast<uint32_t>(crc32(0, typeBytes, 4));
    if (size > 0) crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
    text.crcMatches = crc == storedCrc;
    if (!text.crcMatches) note(offset, problemText(Problem::pngCrcMismatch, type, keyword));
    if (type == "tEXt") {
      const size_t count = data.remaining();
      takeText(text, data.take(count), count);
    } else if (type == "zTXt") {
      text.compressed = true;
      const uint8_t method = data.u8();
      if (data.failed()) {
        unreadable(text, problemText(Problem::pngNoCompressionMethod));
      } else if (method != 0) {
        unreadable(text, problemText(Problem::pngUnknownCompressionMethod, method));
      } else {
        inflateText(text, data);
      }
    } else {
      readInternationalText(text, data);
    }
    evidence_.programs.add(std::move(text));
  }

 private:
  void unreadable(PngProgramText& text, const std::string& what) {
    text.textUnreadable = true;
    note(text.offset, problemText(Problem::pngTextProblem, text.chunkType, text.keyword, what));
  }

  // `bytes` as the chunk's text, cut to the most kept, decoded by the chunk's encoding; `cut` when
  // the bytes are already the start of a longer text.
  void takeText(PngProgramText& text, const unsigned char* bytes, size_t count, bool cut = false) {
    if (count > Limits::pngTextBytes) {
      cut = true;
      count = Limits::pngTextBytes;
    }
    text.cut = cut;
    if (text.encoding == PngTextEncoding::Latin1) {
      text.text = latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), count));
    } else {
      if (cut) count = utf8PrefixLength(bytes, count);
      text.text.assign(reinterpret_cast<const char*>(bytes), count);
    }
    if (cut) note(text.offset, problemText(Problem::pngTextCut, text.chunkType, text.keyword, Limits::pngTextBytes >> 10));
  }

  void inflateText(PngProgramText& text, ByteReader& data) {
    const size_t size = data.remaining();
    const Inflated inflated = inflateBounded(data.take(size), size);
    if (inflated.failed) unreadable(text, problemText(Problem::pngTextDoesNotInflate));
    takeText(text, reinterpret_cast<const unsigned char*>(inflated.bytes.data()), inflated.bytes.size(),
             inflated.cut);
  }

  // iTXt: compression flag and method, a language tag and a translated keyword, each ended by a
  // zero byte, then UTF-8 text.
  void readInternationalText(PngProgramText& text, ByteReader& data) {
    text.encoding = PngTextEncoding::Utf8;
    const uint8_t flag = data.u8();
    const uint8_t method = data.u8();
    for (int field = 0; field < 2 && !data.failed(); ++field) {
      const unsigned char* rest = data.data() + data.position();
      const void* zero = data.remaining() > 0 ? std::memchr(rest, 0, data.remaining()) : nullptr;
      data.skip(zero ? static_cast<const unsigned char*>(zero) - rest + 1 : data.remaining() + 1);
    }
    if (data.failed()) return unreadable(text, problemText(Problem::pngEndsInsideTags));
    if (flag == 0) {
      const size_t count = data.remaining();
      return takeText(text, data.take(count), count);
    }
    text.compressed = true;
    if (method != 0) return unreadable(text, problemText(Problem::pngUnknownCompressionMethod, method));
    inflateText(text, data);
  }

  // ImageMagick's hex-coded profile: a line feed, the profile's name, its length in bytes on a line
  // of its own, then the bytes as hex digits, broken into lines. Its Exif is taken where it is a TIFF
  // block alone; where it follows JPEG's "Exif\0\0", Exiv2 reads it.
  void readRawExif(const std::string& type, const std::string& keyword, ByteReader& data, size_t offset) {
    std::string text;
    if (type == "zTXt") {
      const uint8_t method = data.u8();
      if (data.failed() || method != 0) return;
      const size_t size = data.remaining();
      Inflated inflated = inflateBounded(data.take(size), size, Limits::pngRawProfileBytes);
      if (inflated.failed)
        return note(offset, problemText(Problem::pngTextProblem, type, keyword, problemText(Problem::pngTextDoesNotInflate)));
      if (inflated.cut) note(offset, problemText(Problem::pngProfileCut, type, keyword, Limits::pngRawProfileBytes >> 10));
      text = std::move(inflated.bytes);
    } else {
      const size_t count = std::min(data.remaining(), Limits::pngRawProfileBytes);
      text.assign(reinterpret_cast<const char*>(data.take(count)), count);
    }
    const size_t nameEnd = text.size() > 1 && text[0] == '\n' ? text.find('\n', 1) : std::string::npos;
    if (nameEnd == std::string::npos) return;
    size_t at = text.find_first_not_of(" \t\n", nameEnd);
    size_t length = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      length = std::min(length * 10 + static_cast<size_t>(text[at] - '0'), Limits::pngRawProfileBytes);
    std::string profile;
    profile.reserve(std::min(length, Limits::pngRawProfileBytes / 2));
    int high = -1;
    for (; at < text.size() && profile.size() < length; ++at) {
      const char c = text[at];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) continue;  // the line breaks and spaces between the digits
      if (high < 0) {
        high = digit;
      } else {
        profile += static_cast<char>(high << 4 | digit);
        high = -1;
      }
    }
    const auto isTiffAt = [&](size_t at) {
      return profile.compare(at, 4, "II*\0", 4) == 0 || profile.compare(at, 4, "MM\0*", 4) == 0;
    };
    if (profile.compare(0, 6, "Exif\0\0", 6) == 0 && isTiffAt(6)) {
      if (evidence_.headedRawExif.empty()) evidence_.headedRawExif = profile.substr(6);
      return;
    }
    if (!isTiffAt(0)) return;
    evidence_.rawExifOffset = offset;
    evidence_.rawExif = std::move(profile);
  }

  PngTextEvidence& evidence_;
  int rawProfilesRead_ = 0;
};

}  // namespace

PngTextEvidence readPngText(BytesRef file) {
  PngTextEvidence evidence;
  const std::string_view bytes(reinterpret_cast<const char*>(file.data), file.data ? static_cast<size_t>(file.length) : 0);
  if (!isPng(bytes)) return evidence;
  evidence.isPng = true;
  ChunkWalk walk(evidence);
  PngChunks chunks(bytes);
  for (PngChunk chunk; chunks.next(chunk);) {
    const std::string type(chunk.type);
    if (!isPngChunkType(chunk.type)) {
      walk.note(chunk.offset, problemText(Problem::pngNotAChunkType));
      return evidence;
    }
    if (chunk.length > pngLargestChunk || !chunk.crcFound) {
      walk.note(chunk.offset, problemText(Problem::pngLengthPastEnd, type, chunk.length));
      return evidence;
    }
    if (type == "IEND") {
      evidence.reachedEnd = true;
      return evidence;
    }
    if (type == "IHDR" && chunk.offset == pngSignature.size() && chunk.length >= 8) {
      evidence.width = pngNumberAt(chunk.data, 0);
      evidence.height = pngNumberAt(chunk.data, 4);
    } else if (type == "eXIf") {
      if (!evidence.exifOffset) {
        evidence.exifOffset = chunk.offset;
        evidence.exif = chunk.data;
      }
    } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      const ByteReader data(reinterpret_cast<const unsigned char*>(chunk.data.data()), chunk.data.size());
      walk.readText(type, reinterpret_cast<const unsigned char*>(chunk.type.data()), data, chunk.crc, chunk.offset);
    }
  }
  if (chunks.end() == PngChunks::End::inHeader)
    walk.note(chunks.place(), problemText(Problem::pngEndsInsideChunkHeader));
  else
    walk.note(chunks.place(), problemText(Problem::pngEndsBeforeEnd));
  return evidence;
}
