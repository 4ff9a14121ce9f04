#include "picture/Decoders.h"
#include "picture/Recognition.h"

DecodeStatus decodePicture(BytesRef bytes, bool animate, DecodedPicture& picture) {
  const std::optional<PictureKind> kind = recognisePicture(bytes);
  if (!kind) return DecodeStatus::notRecognised;
  switch (*kind) {
    case PictureKind::jpeg: return decodeJpeg(bytes, picture);
    case PictureKind::png: return decodePng(bytes, picture);
    case PictureKind::bmp: return decodeBmp(bytes, picture);
    case PictureKind::icon:
    case PictureKind::cursor: return decodeIconFile(bytes, *kind, picture);
    case PictureKind::gif: return decodeGif(bytes, animate, picture);
    case PictureKind::pcx256: return decodePcx256(bytes, picture);
    case PictureKind::pcxMono: return decodePcxMono(bytes, picture);
  }
  return DecodeStatus::notRecognised;
}
