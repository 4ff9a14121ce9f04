/*
 * Finds the kind from the bytes, then runs that kind's decoder. Still pictures and icons are
 * decoded into a fresh local result, which is moved into the caller's picture only on success, so
 * a failure hands back the status and leaves the picture as it was. A GIF's decoder gets the
 * caller's picture itself, because it may yield either a still or an animation.
 */
#include <utility>

#include "picture/Decoders.h"
#include "picture/Recognition.h"

namespace {

// A decoder of one alternative, its result made the whole picture only when it answers `decoded`.
template <typename Alternative, typename Decode>
DecodeStatus decodeAs(DecodedPicture& picture, Decode decode) {
  Alternative decoded;
  const DecodeStatus status = decode(decoded);
  if (status == DecodeStatus::decoded) picture = std::move(decoded);
  return status;
}

}  // namespace

DecodeStatus decodePicture(BytesRef bytes, bool animate, DecodedPicture& picture) {
  const std::optional<PictureKind> kind = recognisePicture(bytes);
  if (!kind) return DecodeStatus::notRecognised;
  const auto still = [&](DecodeStatus (*decode)(BytesRef, StillPicture&)) {
    return decodeAs<StillPicture>(picture, [&](StillPicture& decoded) { return decode(bytes, decoded); });
  };
  switch (*kind) {
    case PictureKind::jpeg: return still(decodeJpeg);
    case PictureKind::png: return still(decodePng);
    case PictureKind::bmp: return still(decodeBmp);
    case PictureKind::icon:
    case PictureKind::cursor:
      // One decoder serves both kinds, so it is told which was recognised.
      return decodeAs<IconImage>(picture, [&](IconImage& image) { return decodeIconFile(bytes, *kind, image); });
    case PictureKind::gif: return decodeGif(bytes, animate, picture);
    case PictureKind::pcx256: return still(decodePcx256);
    case PictureKind::pcxMono: return still(decodePcxMono);
  }
  return DecodeStatus::notRecognised;
}
