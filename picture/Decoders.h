// One decoder per kind: the whole file's bytes in, a DecodedPicture out. Each leaves `picture`
// untouched unless it answers `decoded`.
#pragma once
#include "picture/DecodedPicture.h"
#include "values/ByteSet.h"

DecodeStatus decodeJpeg(BytesRef bytes, DecodedPicture& picture);
DecodeStatus decodePng(BytesRef bytes, DecodedPicture& picture);
DecodeStatus decodeBmp(BytesRef bytes, DecodedPicture& picture);
// `icon` and `cursor`: the chosen entry's image data, which the platform turns into an icon.
DecodeStatus decodeIconFile(BytesRef bytes, PictureKind kind, DecodedPicture& picture);
DecodeStatus decodePcx256(BytesRef bytes, DecodedPicture& picture);
DecodeStatus decodePcxMono(BytesRef bytes, DecodedPicture& picture);
// With `animate` on, a GIF of several images answers `decoded` with `playsAsAnimation` and no
// pixels; otherwise the first image, still.
DecodeStatus decodeGif(BytesRef bytes, bool animate, DecodedPicture& picture);

// Recognition, then the kind's decoder.
DecodeStatus decodePicture(BytesRef bytes, bool animate, DecodedPicture& picture);
