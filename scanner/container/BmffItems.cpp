/*
 * Finds a HEIF's Exif and XMP by walking its boxes: 'iinf' gives the ids of the wanted items, and
 * 'iloc' says where the bytes of those ids lie in the file. Each box body is a reader of its own,
 * cut to the box's bounds, and reads past its end are noticed by asking failed() after a group of
 * them. The box walk returns false both at a plain end and at a bad box, and only a filled
 * `reason` tells them apart. So `reason` must be empty when heifMetadataOf is called.
 */
#include "scanner/container/BmffItems.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "values/ByteReader.h"

namespace {

// Packs four characters, first one highest, to compare with what u32be reads: "meta" is
// 0x6D657461. The array of five counts the closing zero, so a name of another length does not
// compile.
constexpr uint32_t fourcc(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 | static_cast<unsigned char>(name[3]);
}

// ISO/IEC 23008-12's image and sequence brands, MIAF's, and AVIF's.
bool heifBrand(uint32_t brand) {
  for (const uint32_t known : {fourcc("mif1"), fourcc("mif2"), fourcc("msf1"), fourcc("miaf"), fourcc("heic"),
                               fourcc("heix"), fourcc("hevc"), fourcc("hevx"), fourcc("heim"), fourcc("heis"),
                               fourcc("hevm"), fourcc("hevs"), fourcc("avif"), fourcc("avis"), fourcc("avio")})
    if (brand == known) return true;
  return false;
}

ByteReader readerOf(std::string_view bytes) {
  return ByteReader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

uint64_t u64be(ByteReader& reader) {
  // Read in a statement of its own, because the operands of | have no fixed order and the halves
  // could be swapped.
  const uint64_t high = reader.u32be();
  return high << 32 | reader.u32be();
}

// A field of 0, 4 or 8 bytes, as the item locations size theirs.
uint64_t sized(ByteReader& reader, unsigned size) {
  // Any other size reads nothing and gives 0, so readItemLocations refuses such sizes before it
  // calls this.
  return size == 4 ? reader.u32be() : size == 8 ? u64be(reader) : 0;
}

struct Box {
  uint32_t type = 0;
  ByteReader body;
};

// The next box of `within`, which is left after it; false at the end, or (with `reason`) where the
// box claims more than its container holds.
bool nextBox(ByteReader& within, Box& box, std::string& reason) {
  // Fewer than 8 bytes cannot hold a size and a type; they end the walk without a reason, as a
  // plain end does.
  if (within.remaining() < 8) return false;
  const size_t start = within.position();
  uint64_t size = within.u32be();
  box.type = within.u32be();
  // A size of 1 says that the real size follows the type in 8 bytes, which makes the header 16
  // bytes long instead of 8.
  if (size == 1) {
    if (within.remaining() < 8) {
      reason = problemText(Problem::boxCutShort);
      return false;
    }
    size = u64be(within);
  } else if (size == 0) {
    size = within.size() - start;  // to the end of its container
  }
  const size_t header = within.position() - start;
  // The size counts the header, so a claimed size of 4 is refused before the subtraction can wrap.
  // Comparing what is left after the header, rather than adding to the position, keeps a huge
  // 64-bit size from overflowing.
  if (size < header || size - header > within.remaining()) {
    reason = problemText(Problem::boxPastItsContainer);
    return false;
  }
  box.body = within.slice(within.position(), static_cast<size_t>(size - header));
  within.skip(static_cast<size_t>(size - header));
  return true;
}

// A FullBox's version, its flags skipped.
uint8_t versionOf(ByteReader& body) {
  const uint8_t version = body.u8();
  body.skip(3);
  return version;
}

// A string that ends with a zero byte, or with the box.
std::string_view textIn(ByteReader& body) {
  // The view returned points into the file's bytes and is valid only as long as they are. With a
  // closing zero, "abc" moves the reader by 4; without one it moves by 3, to the box's end.
  if (body.failed() || body.remaining() == 0) return {};
  const char* start = reinterpret_cast<const char*>(body.data() + body.position());
  const size_t length = strnlen(start, body.remaining());
  body.skip(std::min(length + 1, body.remaining()));
  return std::string_view(start, length);
}

// The ids that readItemInfo hands to readItemLocations; optional, so that an id of 0 is not taken
// for a missing item.
struct WantedItems {
  std::optional<uint32_t> exif, xmp;
};

// Divides instead of multiplying, so no count can overflow: 120 bytes at 12 each allow 10 entries,
// and 11 are refused. `eachAtLeast` must not be 0.
bool tooMany(uint64_t count, size_t bytes, size_t eachAtLeast, const char* what, std::string& reason) {
  if (count <= bytes / eachAtLeast) return false;
  reason = problemText(Problem::tooManyClaimed, what, count, bytes);
  return true;
}

bool readItemInfo(ByteReader iinf, WantedItems& wanted, std::string& reason) {
  const uint8_t version = versionOf(iinf);
  const uint32_t count = version == 0 ? iinf.u16be() : iinf.u32be();
  if (iinf.failed()) {
    reason = problemText(Problem::itemInfoCutShort);
    return false;
  }
  // An entry takes at least 12 bytes: 8 of box header, then 4 of version and flags.
  if (tooMany(count, iinf.remaining(), 12, "the item information's entries", reason)) return false;
  Box entry;
  // Only 'infe' boxes advance the count; others are stepped over. A list that ends before its
  // count is accepted, since nextBox then leaves `reason` empty.
  for (uint32_t i = 0; i < count && nextBox(iinf, entry, reason);) {
    if (entry.type != fourcc("infe")) continue;
    ++i;
    ByteReader& infe = entry.body;
    const uint8_t entryVersion = versionOf(infe);
    uint32_t id;
    uint32_t type = fourcc("mime");  // what the earlier versions, which name no type, describe
    std::string_view contentType;
    if (entryVersion < 2) {
      id = infe.u16be();
      infe.skip(2);  // protection index
      textIn(infe);  // name
      contentType = textIn(infe);
    } else {
      id = entryVersion == 2 ? infe.u16be() : infe.u32be();
      infe.skip(2);
      type = infe.u32be();
      textIn(infe);
      if (type == fourcc("mime")) contentType = textIn(infe);
    }
    // An entry cut short is passed over alone, and the entries after it are still read.
    if (infe.failed()) continue;
    if (type == fourcc("Exif") && !wanted.exif) wanted.exif = id;
    if (type == fourcc("mime") && contentType == "application/rdf+xml" && !wanted.xmp) wanted.xmp = id;
  }
  return reason.empty();
}

struct Extent {
  uint64_t offset = 0, length = 0;
};

// The item's bytes, its extents joined, each checked against the file.
bool itemBytes(std::string_view file, const char* whose, uint64_t base, const std::vector<Extent>& extents,
               std::string& item, std::string& reason) {
  for (const Extent& extent : extents) {
    // A length of 0 is the rest of the file.
    const uint64_t offset = base + extent.offset;
    // The sum wraps when it passes 64 bits, and then comes out smaller than `base`.
    if (offset < base || offset > file.size()) {
      reason = problemText(Problem::itemPastFileEnd, whose);
      return false;
    }
    const uint64_t length = extent.length == 0 ? file.size() - offset : extent.length;
    // `offset` is known to be within the file here, so the subtraction cannot wrap.
    if (length > file.size() - offset) {
      reason = problemText(Problem::itemRunsPastFileEnd, whose);
      return false;
    }
    // Extents may overlap, so the file's size does not bound their sum. The limit is checked
    // before each append, which keeps `item` within it and this subtraction from wrapping.
    if (length > Limits::heifItemBytes - item.size()) {
      reason = problemText(Problem::itemTooLarge, whose, Limits::heifItemBytes);
      return false;
    }
    item.append(file.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
  }
  return true;
}

bool readItemLocations(std::string_view file, ByteReader iloc, const WantedItems& wanted, HeifMetadata& metadata,
                       std::string& reason) {
  const uint8_t version = versionOf(iloc);
  const uint8_t sizes = iloc.u8(), more = iloc.u8();
  // Each size is half a byte: `sizes` of 0x48 means offsets of 4 bytes and lengths of 8. The low
  // half of `more` counts only in versions 1 and 2.
  const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4,
                 indexSize = version == 1 || version == 2 ? more & 15 : 0;
  for (const unsigned size : {offsetSize, lengthSize, baseSize, indexSize})
    if (size != 0 && size != 4 && size != 8) {
      reason = problemText(Problem::itemLocationFieldSize, size);
      return false;
    }
  if (version > 2) {
    reason = problemText(Problem::itemLocationVersion, version);
    return false;
  }
  const uint32_t count = version < 2 ? iloc.u16be() : iloc.u32be();
  const size_t idSize = version < 2 ? 2 : 4, methodSize = version == 0 ? 0 : 2;
  // The least an entry can take is its id, method, data reference, base and extent count: 6 bytes
  // in version 0 with no base, 12 in version 1 with a base of 4.
  if (!iloc.failed() && tooMany(count, iloc.remaining(), idSize + methodSize + 2 + baseSize + 2, "the item locations",
                                reason))
    return false;
  bool exifFound = false, xmpFound = false;
  for (uint32_t i = 0; i < count && !iloc.failed(); ++i) {
    const uint32_t id = version < 2 ? iloc.u16be() : iloc.u32be();
    const unsigned method = version == 0 ? 0 : iloc.u16be() & 15;
    const uint16_t reference = iloc.u16be();
    const uint64_t base = sized(iloc, baseSize);
    const uint16_t extentCount = iloc.u16be();
    const size_t extentSize = indexSize + offsetSize + lengthSize;
    // With all three sizes 0 an extent takes no bytes; counting it as 1 avoids a division by zero
    // and still bounds the count.
    if (tooMany(extentCount, iloc.remaining(), std::max<size_t>(extentSize, 1), "an item's extents", reason))
      return false;
    // An unset id equals no id. Once an item is found, later entries with its id are skipped, so
    // its bytes are not appended twice.
    const bool isExif = wanted.exif == id && !exifFound, isXmp = wanted.xmp == id && !xmpFound;
    if (!isExif && !isXmp) {  // passed over whole, however many extents it claims
      iloc.skip(extentCount * extentSize);
      continue;
    }
    std::vector<Extent> extents;
    for (uint16_t j = 0; j < extentCount; ++j) {
      iloc.skip(indexSize);
      Extent extent;
      extent.offset = sized(iloc, offsetSize);
      extent.length = sized(iloc, lengthSize);
      extents.push_back(extent);
    }
    // Fields read past the end are not real values, so they must not reach itemBytes; the check
    // after the loop gives the reason.
    if (iloc.failed()) break;
    const char* whose = isExif ? "Exif" : "XMP";
    // Only method 0 with reference 0 places the extents at offsets in this same file.
    if (method != 0 || reference != 0) {
      reason = problemText(Problem::itemNotAtOffsets, whose);
      return false;
    }
    std::string& item = isExif ? metadata.exif : metadata.xmp;
    if (!itemBytes(file, whose, base, extents, item, reason)) return false;
    (isExif ? exifFound : xmpFound) = true;
  }
  if (iloc.failed()) {
    reason = problemText(Problem::itemLocationsCutShort);
    return false;
  }
  // A wanted item with no location is an error, and Exif is the one named when both lack theirs.
  if ((wanted.exif && !exifFound) || (wanted.xmp && !xmpFound)) {
    reason = problemText(Problem::itemWithoutLocation, wanted.exif && !exifFound ? "Exif" : "XMP");
    return false;
  }
  return true;
}

// An Exif item begins with the offset of its TIFF header from the end of that field, past what the
// writer put first (JPEG's "Exif\0\0", as a rule).
bool tiffOf(std::string& exif, std::string& reason) {
  if (exif.empty()) return true;
  ByteReader item = readerOf(exif);
  const uint32_t offset = item.u32be();
  if (item.failed() || offset > item.remaining()) {
    reason = problemText(Problem::exifItemHeaderPastEnd);
    return false;
  }
  // Drops the field and what it skips: an offset of 6 removes 10 bytes. An offset equal to all
  // that remains leaves the string empty.
  exif.erase(0, 4 + size_t{offset});
  return true;
}

bool follow(std::string_view file, HeifMetadata& metadata, std::string& reason) {
  ByteReader top = readerOf(file);
  Box box;
  std::optional<ByteReader> meta;
  // Stops at the first 'meta', so a bad box after it does no harm.
  while (nextBox(top, box, reason))
    if (box.type == fourcc("meta")) {
      meta = box.body;
      break;
    }
  if (!reason.empty()) return false;
  if (!meta) {
    reason = problemText(Problem::noMetaBox);
    return false;
  }
  // The version and flags come before the children, and the walk below would misread them as a
  // box's size.
  versionOf(*meta);
  std::optional<ByteReader> iinf, iloc;
  while (nextBox(*meta, box, reason)) {
    // Both boxes are gathered before either is read, since they may come in either order; the
    // first of each is kept.
    if (box.type == fourcc("iinf") && !iinf) iinf = box.body;
    if (box.type == fourcc("iloc") && !iloc) iloc = box.body;
  }
  if (!reason.empty()) return false;
  WantedItems wanted;
  if (iinf && !readItemInfo(*iinf, wanted, reason)) return false;
  // A picture with neither item succeeds with empty metadata, whether or not it has an 'iloc'.
  if (!wanted.exif && !wanted.xmp) return true;
  if (!iloc) {
    reason = problemText(Problem::noItemLocations);
    return false;
  }
  return readItemLocations(file, *iloc, wanted, metadata, reason) && tiffOf(metadata.exif, reason);
}

}  // namespace

bool isHeif(std::string_view file) {
  ByteReader top = readerOf(file);
  Box ftyp;
  std::string reason;
  // The reason is dropped: a first box that cannot be read just means that this is no HEIF.
  if (!nextBox(top, ftyp, reason) || ftyp.type != fourcc("ftyp")) return false;
  if (heifBrand(ftyp.body.u32be())) return true;
  ftyp.body.skip(4);  // minor version
  while (ftyp.body.remaining() >= 4)
    if (heifBrand(ftyp.body.u32be())) return true;
  return false;
}

// Clears `metadata` again on failure, because the Exif may already be copied when the XMP turns
// out to be bad.
bool heifMetadataOf(std::string_view file, HeifMetadata& metadata, std::string& reason) {
  metadata = {};
  if (follow(file, metadata, reason)) return true;
  metadata = {};
  return false;
}
