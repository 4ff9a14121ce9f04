#include "scanner/History.h"

#include "scanner/HistoryPacket.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>

// Exiv2 0.27 hands images out in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

const char* const mmNamespace = "http://ns.adobe.com/xap/1.0/mm/";
const char* const noteNamespace = "http://ns.adobe.com/xmp/note/";
const std::string_view extensionSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr size_t guidLength = 32;
// A packet is metadata, not pictures; a claim beyond this is a broken file, and keeping to it
// keeps the scanner's memory bounded.
constexpr uint32_t largestPacket = 16u << 20;

// The toolkit's namespace registry is process-wide, and a packet that spells a namespace's prefix
// its own way re-registers it while being parsed: two parses at once lose each other's fields.
std::mutex exiv2Lock;

std::string namespaceOf(const Exiv2::Xmpdatum& datum) {
  try {
    return Exiv2::XmpProperties::ns(datum.groupName());
  } catch (const Exiv2::AnyError&) {
    return {};
  }
}

// Keys read "Xmp.xmpMM.History[2]/stEvt:when": the schema's prefix is Exiv2's own, but the
// field's is whatever the packet spelled, so fields go by their local names.
std::vector<HistoryEvent> historyIn(const Exiv2::XmpData& xmp) {
  std::map<long, HistoryEvent> byIndex;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::string tag = datum.tagName();
    if (tag.compare(0, 8, "History[") != 0 || namespaceOf(datum) != mmNamespace) continue;
    char* end;
    const long index = std::strtol(tag.c_str() + 8, &end, 10);
    if (end == tag.c_str() + 8 || *end != ']') continue;
    HistoryEvent& event = byIndex[index];
    std::string_view field(end + 1);
    if (field.empty()) continue;
    if (field.substr(0, 1) != "/" || field.find('/', 1) != std::string_view::npos) continue;
    field = field.substr(field.find(':') + 1);
    std::string* slot = field == "action"          ? &event.action
                        : field == "when"          ? &event.when
                        : field == "softwareAgent" ? &event.softwareAgent
                        : field == "changed"       ? &event.changed
                                                   : nullptr;
    if (slot != nullptr) *slot = datum.toString();
  }
  std::vector<HistoryEvent> events;
  for (auto& entry : byIndex) events.push_back(std::move(entry.second));
  return events;
}

std::string extensionNamedIn(const Exiv2::XmpData& xmp) {
  for (const Exiv2::Xmpdatum& datum : xmp)
    if (datum.tagName() == "HasExtendedXMP" && namespaceOf(datum) == noteNamespace) return datum.toString();
  return {};
}

uint32_t littleEndian32(const unsigned char* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool isWebp(const MappedFile& file) {
  return file.length() >= 12 && std::memcmp(file.bytes(), "RIFF", 4) == 0 && std::memcmp(file.bytes() + 8, "WEBP", 4) == 0;
}

// A WebP's "XMP " chunk, walked to in the mapped bytes: Exiv2 0.27's WebP reader copies the whole
// picture into memory first, which for a large WebP is most of a worker's share. Empty where the
// file has none; the walk stops at the first chunk that claims more bytes than the file holds.
std::string_view webpXmpChunk(const MappedFile& file) {
  const unsigned char* bytes = file.bytes();
  for (size_t place = 12; file.length() - place >= 8;) {
    const uint32_t size = littleEndian32(bytes + place + 4);
    if (size > file.length() - place - 8) break;
    if (std::memcmp(bytes + place, "XMP ", 4) == 0) return {reinterpret_cast<const char*>(bytes) + place + 8, size};
    place += 8 + size + (size & 1);
    if (place > file.length()) break;
  }
  return {};
}

// Debian's Exiv2 reads video containers too; the Windows build's does not. Both builds answer for
// them as the Windows one does, so that a file gets the same history on either system.
bool isVideo(int type) {
#ifdef EXV_ENABLE_VIDEO
  // ImageType::riff, mkv, qtime and asf, from Exiv2's video headers, which 0.27 installs without the
  // internal header that asfvideo.hpp needs.
  return type == 20 || type == 21 || type == 22 || type == 24;
#else
  (void)type;
  return false;
#endif
}

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A JPEG's APP1 segment holds at most 64 KiB, so a larger packet is split: the standard packet
// names the GUID of an extended one, carried in pieces that each say where they belong. Exiv2
// 0.27 leaves them alone; Photoshop moves the history there when the packet grows. Empty `packet`
// and the reason where the named extension is missing, incomplete or too large.
std::string joinExtension(const MappedFile& file, const std::string& guid, std::string& packet) {
  const unsigned char* bytes = file.bytes();
  const size_t length = file.length();
  std::vector<std::pair<uint32_t, uint32_t>> pieces;  // offset and length of each piece taken
  uint32_t fullLength = 0;
  for (size_t place = 2; place + 4 <= length;) {
    if (bytes[place] != 0xFF) break;
    const unsigned char marker = bytes[place + 1];
    if (marker == 0xFF) {  // fill byte
      ++place;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      place += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the metadata ends where the scan begins
    const size_t segmentLength = size_t(bytes[place + 2]) << 8 | bytes[place + 3];
    if (segmentLength < 2 || place + 2 + segmentLength > length) break;
    const std::string_view segment(reinterpret_cast<const char*>(bytes) + place + 4, segmentLength - 2);
    place += 2 + segmentLength;
    const size_t header = extensionSignature.size() + guidLength + 8;
    if (marker != 0xE1 || segment.size() < header || segment.substr(0, extensionSignature.size()) != extensionSignature ||
        segment.substr(extensionSignature.size(), guidLength) != guid)
      continue;
    const auto* numbers = reinterpret_cast<const unsigned char*>(segment.data()) + extensionSignature.size() + guidLength;
    const uint32_t full = bigEndian32(numbers), offset = bigEndian32(numbers + 4);
    if (full > largestPacket) return "extended XMP of " + std::to_string(full) + " bytes";
    if (packet.empty()) {
      fullLength = full;
      packet.assign(full, '\0');
    }
    const std::string_view piece = segment.substr(header);
    if (full != fullLength || offset > full || piece.size() > full - offset) return "inconsistent extended XMP";
    packet.replace(offset, piece.size(), piece);
    pieces.emplace_back(offset, static_cast<uint32_t>(piece.size()));
  }
  std::sort(pieces.begin(), pieces.end());
  uint32_t covered = 0;
  for (const auto& [offset, size] : pieces) {
    if (offset > covered) break;
    covered = std::max(covered, offset + size);
  }
  if (pieces.empty() || covered != fullLength) {
    packet.clear();
    return "incomplete extended XMP";
  }
  return {};
}

// A packet over the size that goes to the toolkit whole, in a kind of file where Exiv2 would parse
// it whole, found in the mapped bytes the way XMP packets are meant to be found in files of any
// kind: from "<x:xmpmeta" to its end tag. Empty where there is none, or it is stored compressed.
std::string_view largePacketIn(const MappedFile& file) {
  static constexpr std::string_view start = "<x:xmpmeta", end = "</x:xmpmeta>";
  const std::string_view bytes(reinterpret_cast<const char*>(file.bytes()), file.length());
  // Every start before an end tag shares that end, and the first of them makes the longest packet,
  // so the search goes on after the end: one pass, however many starts a file repeats.
  for (size_t from = bytes.find(start); from != std::string_view::npos;) {
    const size_t to = bytes.find(end, from);
    if (to == std::string_view::npos) break;
    const size_t length = to + end.size() - from;
    if (length > largestHistory) return bytes.substr(from, length);
    from = bytes.find(start, to + end.size());
  }
  return {};
}

// Small packets go to the toolkit whole, as they are; larger ones only as their history, so that
// what the toolkit holds follows the history's size rather than the packet's.
std::string readEvents(std::string_view packet, std::vector<HistoryEvent>& events, const char* whose) {
  std::string decoded;
  if (packet.size() <= largestHistory) {
    decoded.assign(packet);
  } else {
    while (!packet.empty() && packet.back() == '\0') packet.remove_suffix(1);  // padding
    HistoryOnly cut = historyOnly(packet);
    if (!cut.error.empty()) return cut.error;
    if (cut.packet.empty()) return {};
    decoded = std::move(cut.packet);
  }
  Exiv2::XmpData xmp;
  if (Exiv2::XmpParser::decode(xmp, decoded) != 0) return std::string(whose) + " does not parse";
  events = historyIn(xmp);
  return {};
}

}  // namespace

void startHistoryReading() {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
  Exiv2::enableBMFF(true);
#endif
}

FileHistory readHistory(const NativePath& path) {
  FileHistory history;
  MappedFile file;
  history.error = file.map(path);
  if (!history.error.empty()) return history;
  // Exiv2 takes the length as a long, which on Windows has 32 bits.
  if (file.length() > static_cast<size_t>(std::numeric_limits<long>::max())) {
    history.error = "too large for Exiv2";
    return history;
  }
  std::lock_guard<std::mutex> lock(exiv2Lock);
  try {
    if (isWebp(file)) {
      const std::string_view chunk = webpXmpChunk(file);
      if (chunk.size() > largestPacket)
        history.error = "an XMP chunk of " + std::to_string(chunk.size()) + " bytes";
      else if (!chunk.empty())
        history.error = readEvents(chunk, history.events, "the XMP");
      return history;
    }
    const int type = Exiv2::ImageFactory::getType(file.bytes(), static_cast<long>(file.length()));
    if (isVideo(type)) throw Exiv2::Error(Exiv2::kerMemoryContainsUnknownImageType);
    // A JPEG's standard packet fits one segment; other kinds carry theirs whole, so a large one is
    // read here rather than handed to Exiv2 with the file.
    if (type != Exiv2::ImageType::jpeg && type != Exiv2::ImageType::none) {
      const std::string_view packet = largePacketIn(file);
      if (!packet.empty()) {
        history.error = readEvents(packet, history.events, "the XMP");
        return history;
      }
    }
    // From memory rather than by path: on Windows, Exiv2's narrow paths pass through the ANSI
    // code page, which cannot name every file.
    auto image = Exiv2::ImageFactory::open(file.bytes(), static_cast<long>(file.length()));
    image->readMetadata();
    const Exiv2::XmpData& xmp = image->xmpData();
    history.events = historyIn(xmp);
    const std::string guid = extensionNamedIn(xmp);
    if (guid.size() != guidLength || image->imageType() != Exiv2::ImageType::jpeg) return history;
    std::string packet;
    history.error = joinExtension(file, guid, packet);
    if (packet.empty()) return history;
    // The two packets are halves of one, each property in one of them.
    std::vector<HistoryEvent> extended;
    history.error = readEvents(packet, extended, "the extended XMP");
    if (history.events.empty()) history.events = std::move(extended);
  } catch (const Exiv2::AnyError& e) {
    history.events.clear();
    history.error = e.what();
  } catch (const std::exception& e) {
    history.events.clear();
    history.error = e.what();
  }
  return history;
}

#pragma GCC diagnostic pop
