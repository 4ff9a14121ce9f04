/*
 * Matches the leading bytes against each kind's signature in turn and takes the first that fits,
 * which says nothing of whether the rest will decode.
 */
#include "picture/Recognition.h"

namespace {

unsigned le16(const unsigned char* b) { return b[0] | b[1] << 8; }

// The reserved word must be 0 and the image count above 0: the bytes 00 00 01 00 02 00 pass for
// type 1 with two images.
bool isIconDirectory(const unsigned char* b, unsigned type) {
  return le16(b) == 0 && le16(b + 2) == type && le16(b + 4) > 0;
}

}  // namespace

std::optional<PictureKind> recognisePicture(BytesRef bytes) {
  // Eight bytes cover the furthest index read below, so the tests need no length checks of their
  // own.
  if (bytes.length < 8) return std::nullopt;
  const unsigned char* b = bytes.data;
  if (b[0] == 'B' && b[1] == 'M') return PictureKind::bmp;
  if (b[0] == 0xFF && b[1] == 0xD8) return PictureKind::jpeg;
  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return PictureKind::png;
  if (isIconDirectory(b, 1)) return PictureKind::icon;
  if (isIconDirectory(b, 2)) return PictureKind::cursor;
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') && b[5] == 'a')
    return PictureKind::gif;
  if (b[0] == 0x0A && b[1] <= 5 && b[2] == 1 && b[3] == 8) return PictureKind::pcx256;
  if (b[0] == 0x0A && b[1] == 3 && b[2] == 1 && b[3] == 1) return PictureKind::pcxMono;
  return std::nullopt;
}

const char* pictureKindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::jpeg: return "jpeg";
    case PictureKind::bmp: return "bmp";
    case PictureKind::icon: return "icon";
    case PictureKind::cursor: return "cursor";
    case PictureKind::gif: return "gif";
    case PictureKind::pcx256: return "pcx256";
    case PictureKind::pcxMono: return "pcxMono";
    case PictureKind::png: return "png";
  }
  return "?";
}
