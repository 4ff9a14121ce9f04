#include "scanner/container/KindOfFile.h"

#include "picture/Recognition.h"

namespace {

// Named as people name the files, not as the window's code names its decoders.
const char* pictureName(PictureKind kind) {
  switch (kind) {
    case PictureKind::jpeg: return "jpeg";
    case PictureKind::png: return "png";
    case PictureKind::gif: return "gif";
    case PictureKind::bmp: return "bmp";
    case PictureKind::icon: return "ico";
    case PictureKind::cursor: return "cur";
    case PictureKind::pcx256:
    case PictureKind::pcxMono: return "pcx";
  }
  return "other";
}

struct Signature {
  const char* kind;
  size_t offset;
  std::string_view bytes;
};

using namespace std::string_view_literals;

// Each from the format's own document.
const Signature signatures[] = {
    // PKWARE's APPNOTE.TXT 6.3.10: 4.3.7 a local file header, 4.3.16 the end of the central directory
    // (which an empty archive begins with), 8.5.3 the marker that a split archive begins with.
    {"zip", 0, "PK\x03\x04"sv},
    {"zip", 0, "PK\x05\x06"sv},
    {"zip", 0, "PK\x07\x08"sv},
    // POSIX.1-2017, pax, "ustar Interchange Format": magic "ustar" and a NUL, version "00"; GNU tar's
    // manual, "Basic Tar Format": the old GNU magic "ustar  " and a NUL in the same place.
    {"tar", 257, "ustar\0" "00"sv},
    {"tar", 257, "ustar  \0"sv},
    // 7-Zip's DOC/7zFormat.txt, SignatureHeader: kSignature.
    {"7z", 0, "7z\xBC\xAF\x27\x1C"sv},
    // RFC 1952, 2.3.1: ID1 31, ID2 139 and CM 8, deflate, the only method defined.
    {"gzip", 0, "\x1F\x8B\x08"sv},
    // RFC 8878, 3.1.1: Magic_Number 0xFD2FB528, little-endian.
    {"zstd", 0, "\x28\xB5\x2F\xFD"sv},
    // The .xz File Format 1.0.4, 2.1.1.1: Header Magic Bytes.
    {"xz", 0, "\xFD" "7zXZ\0"sv},
    // RARLAB's "RAR 5.0 archive format": the signature of RAR 5.0 and that of RAR 1.5 to 4.x.
    {"rar", 0, "Rar!\x1A\x07\x01\x00"sv},
    {"rar", 0, "Rar!\x1A\x07\x00"sv},
    // [MS-CAB] 2.1, CFHEADER: signature "MSCF", then reserved1, which is 0.
    {"cab", 0, "MSCF\0\0\0\0"sv},
    // deb(5) and ar(5): an ar archive, as a Debian package is, begins with "!<arch>" and a line feed.
    {"ar", 0, "!<arch>\n"sv},
};

// Joe Tsai's "BZip2 Format Specification": HeaderMagic "BZ", Version "h", then Level "1" to "9".
bool isBzip2(std::string_view start) {
  return start.size() >= 4 && start.substr(0, 3) == "BZh" && start[3] >= '1' && start[3] <= '9';
}

}  // namespace

const char* kindOfFile(std::string_view start) {
  // The window's own recognition first: a file that it shows as a picture is that picture.
  if (const auto picture = recognisePicture(BytesRef(start.data(), static_cast<int32_t>(start.size()))))
    return pictureName(*picture);
  for (const Signature& s : signatures)
    if (start.size() >= s.offset + s.bytes.size() && start.substr(s.offset, s.bytes.size()) == s.bytes) return s.kind;
  if (isBzip2(start)) return "bzip2";
  return "other";
}
