#include "scanner/metadata/History.h"

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/container/BmffItems.h"
#include "scanner/evidence/PngText.h"
#include "scanner/metadata/HiddenXmp.h"
#include "scanner/metadata/HistoryBytes.h"
#include "scanner/metadata/HistoryPacket.h"
#include "scanner/metadata/ProgramFields.h"
#include "scanner/metadata/XmpNamespaces.h"
#include "scanner/container/JpegSegments.h"
#include "scanner/container/WebpChunks.h"
#include "scanner/text/Utf8.h"
#include "values/ByteReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

// Exiv2 0.27 hands images out in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

const std::string_view extensionSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr size_t guidLength = 32;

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
    if (tag.compare(0, 8, "History[") != 0 || namespaceOf(datum) != xmpNamespaces::mm) continue;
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
    if (datum.tagName() == "HasExtendedXMP" && namespaceOf(datum) == xmpNamespaces::note) return datum.toString();
  return {};
}

// As the file writes it, without the terminating zero bytes that Exif's strings carry. Exif's
// "ASCII" fields hold whatever code page their writer used: bytes that are not UTF-8 are read as
// Latin-1, as ExifTool reads them when told the Exif's character set is Latin.
std::string fieldText(const Exiv2::Metadatum& datum) {
  std::string text = datum.toString();
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return datum.typeId() == Exiv2::asciiString ? utf8OrLatin1(text) : text;
}

void addField(MetadataBlock block, std::string_view detail, std::string program, std::vector<ProgramField>& fields,
              std::string when = {}) {
  if (!program.empty()) fields.push_back({block, std::string(detail), std::move(program), std::move(when)});
}

// The packet's own date of its last save: the first of its dates (XmpNamespaces.h) that it gives.
std::string packetDate(const Exiv2::XmpData& xmp) {
  std::string dates[std::size(xmpDates)];
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::string tag = datum.tagName();
    for (size_t i = 0; i < std::size(xmpDates); ++i)
      if (dates[i].empty() && tag == xmpDates[i] && namespaceOf(datum) == xmpNamespaces::xmp) dates[i] = fieldText(datum);
  }
  for (const std::string& date : dates)
    if (!date.empty()) return date;
  return {};
}

// In the packet's order, whatever prefix it gives them, each dated by the packet. The history's many
// items are passed over by their names before the toolkit's registry is asked for a namespace.
void xmpFieldsIn(const Exiv2::XmpData& xmp, std::vector<ProgramField>& fields) {
  std::optional<std::string> date;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::string tag = datum.tagName();
    if (std::none_of(std::begin(programFields), std::end(programFields),
                     [&](const ProgramFieldEntry& field) { return field.place == FieldPlace::xmp && field.key == tag; }))
      continue;
    if (const ProgramFieldEntry* field = xmpProgramField(namespaceOf(datum), tag)) {
      if (!date) date = packetDate(xmp);
      addField(MetadataBlock::xmp, field->detail, fieldText(datum), fields, *date);
    }
  }
}

// In the table's order. A TIFF's first directory is the file's own, not an Exif block inside
// another format: its fields are named as the TIFF's.
void exifFieldsIn(const Exiv2::ExifData& exif, std::vector<ProgramField>& fields, bool ownTiff = false) {
  for (const ProgramFieldEntry& field : programFields) {
    if (field.place != FieldPlace::exif) continue;
    const auto datum = exif.findKey(Exiv2::ExifKey(std::string(field.key)));
    if (datum == exif.end()) continue;
    std::string detail(field.detail);
    if (ownTiff && detail.compare(0, 5, "Exif ") == 0) detail.replace(0, 4, "TIFF");
    addField(MetadataBlock::exif, detail, fieldText(*datum), fields);
  }
}

void exifAndIptcFieldsIn(Exiv2::Image& image, std::vector<ProgramField>& fields) {
  exifFieldsIn(image.exifData(), fields, image.mimeType() == "image/tiff");
  const Exiv2::IptcData& iptc = image.iptcData();
  for (const ProgramFieldEntry& field : programFields) {
    if (field.place != FieldPlace::iptc) continue;
    const auto program = iptc.findKey(Exiv2::IptcKey(std::string(field.key)));
    if (program == iptc.end()) continue;
    const auto version = field.versionKey.empty() ? iptc.end() : iptc.findKey(Exiv2::IptcKey(std::string(field.versionKey)));
    const std::string versionText = version != iptc.end() ? fieldText(*version) : std::string();
    if (versionText.empty())
      addField(MetadataBlock::iptc, field.detail, fieldText(*program), fields);
    else
      addField(MetadataBlock::iptc, std::string(field.detail) + ", " + std::string(field.versionDetail) + " " + versionText,
               fieldText(*program), fields);
  }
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

// A JPEG's APP1 segment holds at most 64 KiB, so a larger packet is split: the standard packet
// names the GUID of an extended one, carried in pieces that each say where they belong. Exiv2
// 0.27 leaves them alone; Photoshop moves the history there when the packet grows. The pieces lie
// among the segments before the image data, all of which `head` holds, walked as Exiv2 and ExifTool
// walk them, over any stray bytes between two segments. False, with the reason,
// where the named extension is missing, incomplete or too large.
bool joinExtension(std::string_view head, const std::string& guid, std::string& packet, std::string& reason) {
  std::vector<std::pair<uint32_t, uint32_t>> pieces;  // offset and length of each piece taken
  uint32_t fullLength = 0;
  JpegSegments segments(head);
  for (JpegSegmentStep found; segments.next(found);) {
    if (!found.complete() || found.endsHead()) break;  // the metadata ends where the scan begins
    if (found.marker != 0xE1 || found.bodyCut) continue;
    ByteReader segment(reinterpret_cast<const unsigned char*>(found.body.data()), found.body.size());
    const auto textOf = [&](size_t count) {
      const unsigned char* bytes = segment.take(count);
      return bytes ? std::string_view(reinterpret_cast<const char*>(bytes), count) : std::string_view();
    };
    if (textOf(extensionSignature.size()) != extensionSignature || textOf(guidLength) != guid) continue;
    const uint32_t full = segment.u32be(), offset = segment.u32be();
    if (segment.failed()) continue;
    if (full > Limits::xmpPacketBytes) {
      reason = problemText(Problem::extendedXmpTooLarge, full);
      return false;
    }
    if (packet.empty()) {
      fullLength = full;
      packet.assign(full, '\0');
    }
    const std::string_view piece = textOf(segment.remaining());
    if (full != fullLength || offset > full || piece.size() > full - offset) {
      reason = problemText(Problem::extendedXmpInconsistent);
      return false;
    }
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
    reason = problemText(Problem::extendedXmpIncomplete);
    return false;
  }
  return true;
}

// A packet goes to the toolkit only as what the scanner reports, cut down outside the lock: what the
// toolkit parses under it then follows the history's size rather than the packet's.
bool decodePacket(std::string_view packet, const char* whose, Exiv2::XmpData& xmp, std::string& reason) {
  while (!packet.empty() && packet.back() == '\0') packet.remove_suffix(1);  // padding
  if (packet.empty()) return true;
  std::string decoded;
  if (!reportedOnly(packet, decoded, reason)) return false;
  if (decoded.empty()) return true;
  std::lock_guard<std::mutex> lock(exiv2Lock);
  if (Exiv2::XmpParser::decode(xmp, decoded) != 0) {
    reason = problemText(Problem::packetDoesNotParse, whose);
    return false;
  }
  return true;
}

bool readPacket(std::string_view packet, const char* whose, bool withFields, std::vector<HistoryEvent>& events,
                std::vector<ProgramField>& fields, std::string& reason) {
  Exiv2::XmpData xmp;
  if (!decodePacket(packet, whose, xmp, reason)) return false;
  events = historyIn(xmp);
  if (withFields) xmpFieldsIn(xmp, fields);
  return true;
}

}  // namespace

void startHistoryReading() {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
  Exiv2::enableBMFF(true);
#endif
}

namespace {

// Exiv2's words for a file that it does not read.
std::string unknownType() { return Exiv2::Error(Exiv2::kerMemoryContainsUnknownImageType).what(); }

// Exiv2 takes a PNG's hex-coded Exif profile only where JPEG's "Exif\0\0" stands in it; ImageMagick
// writes the TIFF block alone too, as its "APP1" and "exif" profiles, and ExifTool reads both.
void decodeRawProfileExif(const std::string& bytes, Exiv2::ExifData& exif) {
  const PngTextEvidence png = readPngText(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())));
  if (png.rawExif.empty()) return;
  // Under the lock: Exif may hold an XMP packet of its own, which the toolkit decodes as it meets it.
  std::lock_guard<std::mutex> lock(exiv2Lock);
  Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(png.rawExif.data()),
                            static_cast<uint32_t>(png.rawExif.size()));
}

// From memory rather than by path: on Windows, Exiv2's narrow paths pass through the ANSI code page,
// which cannot name every file. Exiv2's own failures leave as its exceptions.
void readWithExiv2(std::string& bytes, bool withFields, FileMetadata& metadata) {
  auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
  HiddenXmp hidden;
  const bool apart = hidden.hideIn(bytes);
  if (apart) {
    image->readMetadata();
  } else {
    std::lock_guard<std::mutex> lock(exiv2Lock);
    image->readMetadata();
  }
  hidden.restore();
  if (withFields && image->imageType() == Exiv2::ImageType::png && image->exifData().empty())
    decodeRawProfileExif(bytes, image->exifData());
  Exiv2::XmpData decodedApart;
  if (apart && !decodePacket(hidden.packet(), "the XMP", decodedApart, metadata.error)) decodedApart.clear();
  const Exiv2::XmpData& xmp = apart ? decodedApart : image->xmpData();
  metadata.events = historyIn(xmp);
  if (withFields) {
    exifAndIptcFieldsIn(*image, metadata.fields);
    xmpFieldsIn(xmp, metadata.fields);
  }
  const std::string guid = extensionNamedIn(xmp);
  if (guid.size() != guidLength || image->imageType() != Exiv2::ImageType::jpeg) return;
  std::string packet;
  if (!joinExtension(bytes, guid, packet, metadata.error)) return;
  // The two packets are halves of one, each property in one of them.
  std::vector<HistoryEvent> extended;
  readPacket(packet, "the extended XMP", withFields, extended, metadata.fields, metadata.error);
  if (metadata.events.empty()) metadata.events = std::move(extended);
}

// Exiv2's kind of file, where it is one that Exiv2 reads alike on both systems.
bool knownType(std::string_view bytes, int& type, std::string& reason) {
  type = Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
  if (!isVideo(type)) return true;
  reason = unknownType();
  return false;
}

// The program fields of Exif held as a TIFF structure outside any file that Exiv2 reads itself.
void exifFieldsOfTiff(std::string_view tiff, std::vector<ProgramField>& fields) {
  Exiv2::ExifData exifData;
  // Under the lock: Exif may hold an XMP packet of its own, which the toolkit decodes as it meets it.
  std::lock_guard<std::mutex> lock(exiv2Lock);
  Exiv2::ExifParser::decode(exifData, reinterpret_cast<const Exiv2::byte*>(tiff.data()), static_cast<uint32_t>(tiff.size()));
  exifFieldsIn(exifData, fields);
}

// A HEIF's Exif and XMP, taken out of its items by the scanner's own reader and decoded as a
// JPEG's are. The file itself never reaches Exiv2's BMFF reader, which nothing bounds but the
// helper's limits (BmffItems.h); the other kinds of BMFF that it reads (Canon's CR3, JPEG XL's
// container) still go to it, inside the helper processes.
void readHeif(std::string_view bytes, bool withFields, FileMetadata& metadata) {
  HeifMetadata items;
  std::string reason;
  if (!heifMetadataOf(bytes, items, reason)) {
    metadata.error = problemText(Problem::heifNotRead, reason);
    return;
  }
  // Kept before its fields are read, so that the evidence knows the camera even where they fail.
  if (withFields) metadata.exifTiff = std::move(items.exif);
  if (!metadata.exifTiff.empty()) exifFieldsOfTiff(metadata.exifTiff, metadata.fields);
  readPacket(items.xmp, "the XMP", withFields, metadata.events, metadata.fields, metadata.error);
}

void readWhole(std::string& bytes, bool withFields, FileMetadata& metadata) {
  if (isHeif(bytes)) {
    readHeif(bytes, withFields, metadata);
    return;
  }
  int type;
  if (!knownType(bytes, type, metadata.error)) return;
  if (type == Exiv2::ImageType::png) {
    readWithExiv2(bytes, withFields, metadata);  // which takes its packet apart
    return;
  }
  // Other kinds carry their packet whole: a large one is found in the bytes and cut down to
  // what is reported rather than handed to Exiv2, which would parse all of it.
  const std::string_view packet = type != Exiv2::ImageType::none ? packetIn(bytes, Limits::historyBytes) : std::string_view();
  if (!packet.empty())
    readPacket(packet, "the XMP", withFields, metadata.events, metadata.fields, metadata.error);
  else
    readWithExiv2(bytes, withFields, metadata);
}

// Exiv2's failures leave as its exceptions; here they become the metadata's error.
template <typename Reading>
void catchingFailures(FileMetadata& metadata, Reading reading) {
  try {
    reading();
  } catch (const std::exception& e) {  // Exiv2::AnyError among them
    metadata.events.clear();
    metadata.fields.clear();
    metadata.error = e.what();
  }
}

// A WebP's Exif, which its own chunk holds as a TIFF structure, decoded as Exiv2 decodes a JPEG's; and
// its XMP, both from the chunks kept.
void readWebp(FileReads& file, bool withFields, FileMetadata& metadata, std::string& bytes) {
  webpMetadataChunks(file, withFields, bytes, metadata.error);
  const std::string_view exif = webpChunkIn(bytes, webpExifChunk), xmp = webpChunkIn(bytes, webpXmpChunk);
  if (withFields && !exif.empty()) exifFieldsOfTiff(webpExifTiff(exif), metadata.fields);
  if (!xmp.empty()) readPacket(xmp, "the XMP", withFields, metadata.events, metadata.fields, metadata.error);
}

// Which of a file's bytes its metadata is read from, each kind as small a part as gives all that
// Exiv2 would find in the whole: a JPEG's segments before its image data, a PNG's chunks but its image
// data, a WebP's XMP chunk, any other file whole (a PNG too, where its chunks are not laid out whole),
// or only its XMP packet where it is too large to read whole. The reads happen outside the toolkit's
// lock.
void readFrom(FileReads& file, bool withFields, FileMetadata& metadata, std::string& bytes, BytesRead& read,
              PngChunkPlaces& places, WalksAlong* along) {
  // The walks along the verdict's read were chosen by the file's first bytes already.
  const bool jpeg = along && along->jpeg, png = along && along->png;
  std::string start;
  if (!jpeg && !png && !file.read(0, webpHeaderBytes, start, metadata.error)) return;
  if (isWebp(start)) {
    read = BytesRead::webpChunks;
    readWebp(file, withFields, metadata, bytes);
    return;
  }
  if (jpeg || isJpeg(start)) {
    JpegHeadWalk own;
    if (!(jpeg ? *along->jpeg : own).finish(file, bytes, metadata.error)) return;
    read = BytesRead::jpegHead;
    readWithExiv2(bytes, withFields, metadata);
    return;
  }
  if (png || (isPng(start) && file.size() <= Limits::metadataReadWholeBytes)) {
    PngMetadataWalk own(file.size());
    bool laidOut;
    if (!(png ? *along->png : own).finish(file, bytes, places, laidOut, metadata.error)) return;
    if (laidOut) {
      read = BytesRead::pngChunks;
      readWithExiv2(bytes, withFields, metadata);
      return;
    }
  }
  if (file.size() <= Limits::metadataReadWholeBytes) {
    if (!file.read(0, file.size(), bytes, metadata.error)) return;
    read = BytesRead::whole;
    readWhole(bytes, withFields, metadata);
    return;
  }
  int type;
  if (!file.read(0, 4096, start, metadata.error)) return;
  if (!knownType(start, type, metadata.error)) return;
  if (type == Exiv2::ImageType::none) {
    metadata.error = unknownType();
    return;
  }
  if (!firstPacketOf(file, bytes, metadata.error) || bytes.empty()) return;
  read = BytesRead::packet;
  readPacket(bytes, "the XMP", withFields, metadata.events, metadata.fields, metadata.error);
}

}  // namespace

FileMetadata readMetadata(ReadOnlyFile& opened, bool withFields, std::string& bytes, BytesRead& read,
                          PngChunkPlaces& places, WalksAlong* along) {
  FileMetadata metadata;
  bytes.clear();
  read = BytesRead::none;
  places.clear();
  if (opened.size() == 0) {
    metadata.error = problemText(Problem::emptyFile);
    return metadata;
  }
  // As the verdict does: the window reads no file of 2 GiB or more.
  if (opened.size() > largestWholeRead) {
    metadata.error = problemText(Problem::notRead);
    return metadata;
  }
  FileReads file(opened);
  catchingFailures(metadata, [&] { readFrom(file, withFields, metadata, bytes, read, places, along); });
  return metadata;
}

MetadataRead metadataReadOf(ReadOnlyFile& file) {
  FileReads reads(file);
  std::string start, reason;
  // A failed read here is met again, and told, by the reading that follows.
  if (!reads.read(0, webpHeaderBytes, start, reason)) return MetadataRead::inParts;
  if (isJpeg(start)) return MetadataRead::jpegHead;
  if (file.size() > Limits::metadataReadWholeBytes || isWebp(start)) return MetadataRead::inParts;
  return isPng(start) ? MetadataRead::pngChunks : MetadataRead::whole;
}

FileMetadata readMetadataOfWhole(std::string& whole, bool withFields) {
  FileMetadata metadata;
  catchingFailures(metadata, [&] { readWhole(whole, withFields, metadata); });
  return metadata;
}

FileMetadata readMetadata(const NativePath& path, bool withFields) {
  ReadOnlyFile opened;
  FileMetadata unread;
  switch (opened.open(path, unread.error, ReadOnlyFile::Reading::inPieces)) {
    case ReadOnlyFile::Opened::yes: break;
    case ReadOnlyFile::Opened::notAFile: unread.error = problemText(Problem::notARegularFile); return unread;
    case ReadOnlyFile::Opened::busy:
    case ReadOnlyFile::Opened::failed: return unread;
  }
  std::string bytes;
  BytesRead read;
  PngChunkPlaces places;
  return readMetadata(opened, withFields, bytes, read, places);
}

#pragma GCC diagnostic pop
