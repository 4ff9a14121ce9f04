#include "scanner/metadata/HiddenXmp.h"

#include <algorithm>

#include "scanner/container/FileKinds.h"
#include "scanner/container/JpegSegments.h"
#include "scanner/container/PngChunks.h"

namespace {

constexpr std::string_view jpegXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view exifSignature("Exif\0\0", 6);
// Exif's own XMP tag (0x02BC), which the toolkit's Exif reader decodes as it meets it; where its two
// bytes stand anywhere in the Exif, in either order, the file is left to the toolkit's reader whole.
bool mayHoldXmpTag(std::string_view exif) {
  return exif.find("\x02\xBC") != std::string_view::npos || exif.find("\xBC\x02") != std::string_view::npos;
}
// Exiv2 takes a text chunk as XMP by these prefixes of its keyword, whatever follows them.
constexpr std::string_view adobeKeyword = "XML:com.adobe.xmp", rawProfileKeyword = "Raw profile type xmp";
constexpr std::string_view rawExifKeyword = "Raw profile type exif", rawApp1Keyword = "Raw profile type APP1";

}  // namespace

void HiddenXmp::hide(std::string& bytes, size_t at) {
  changed_.emplace_back(at, bytes[at]);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);  // 'h' of the signature, 'X' or 'R' of the keyword
}

void HiddenXmp::restore() {
  if (bytes_ == nullptr) return;
  for (const auto& [at, byte] : changed_) (*bytes_)[at] = byte;
  changed_.clear();
  bytes_ = nullptr;
}

bool HiddenXmp::hideIn(std::string& bytes) {
  restore();
  packet_ = {};
  bytes_ = &bytes;
  const bool hidden = isJpeg(bytes) ? hideInJpeg(bytes) : isPng(bytes) ? hideInPng(bytes) : false;
  if (!hidden) {
    restore();  // what was hidden before the walk gave up
    packet_ = {};
  }
  return hidden;
}

// The reader takes the first APP1 segment of 31 bytes or more that begins with the signature, and
// no other; every one is hidden, so that it takes none.
bool HiddenXmp::hideInJpeg(std::string& bytes) {
  JpegSegments segments(bytes);
  for (JpegSegmentStep segment; segments.next(segment);) {
    if (!segment.complete() || segment.endsHead()) return true;
    const size_t body = segment.bodyOffset;
    if (segment.marker == 0xE1 && bytes.compare(body, exifSignature.size(), exifSignature) == 0 &&
        mayHoldXmpTag(std::string_view(bytes).substr(body, segment.length - 2u)))
      return false;
    if (segment.marker == 0xE1 && segment.length >= 31 && body + 29 <= bytes.size() &&
        bytes.compare(body, jpegXmpSignature.size(), jpegXmpSignature) == 0) {
      if (changed_.empty()) {
        const size_t start = body + 29, end = std::min(bytes.size(), segment.afterMarker + segment.length);
        packet_ = std::string_view(bytes).substr(start, end > start ? end - start : 0);
      }
      hide(bytes, body);
    }
  }
  return true;
}

// Only one packet, in an uncompressed iTXt chunk laid out as the reader checks it; the text from
// its first '<', as the reader takes it.
bool HiddenXmp::hideInPng(std::string& bytes) {
  PngChunks chunks(bytes);
  for (PngChunk chunk; chunks.next(chunk);) {
    if (chunk.length > pngLargestChunk || !chunk.dataWhole) return false;  // the reader gives up here
    const std::string_view type = chunk.type, data = chunk.data;
    if (type == "IEND") return true;
    if (type == "eXIf") return false;  // Exif, which may hold XMP of its own
    if (type != "tEXt" && type != "zTXt" && type != "iTXt") continue;
    if (data.substr(0, rawExifKeyword.size()) == rawExifKeyword || data.substr(0, rawApp1Keyword.size()) == rawApp1Keyword)
      return false;  // Exif again, hex-coded
    if (data.substr(0, adobeKeyword.size()) != adobeKeyword && data.substr(0, rawProfileKeyword.size()) != rawProfileKeyword)
      continue;
    if (!changed_.empty() || type != "iTXt" || data.substr(0, adobeKeyword.size()) != adobeKeyword) return false;
    const size_t keyEnd = data.find('\0');
    if (keyEnd == std::string_view::npos || keyEnd + 3 > data.size() || data[keyEnd + 1] != 0 || data[keyEnd + 2] != 0)
      return false;
    const size_t languageEnd = data.find('\0', keyEnd + 3);
    const size_t translatedEnd = languageEnd == std::string_view::npos ? languageEnd : data.find('\0', languageEnd + 1);
    if (translatedEnd == std::string_view::npos) return false;
    std::string_view text = data.substr(translatedEnd + 1);
    const size_t tag = text.find('<');
    if (tag != std::string_view::npos) text.remove_prefix(tag);
    packet_ = text;
    hide(bytes, chunk.dataOffset);
  }
  return true;  // no end chunk: the reader stops where the bytes do
}
