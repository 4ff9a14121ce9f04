// One decoder per kind: the whole file's bytes in, what the box shows of them out. Each leaves its
// output untouched unless it answers `decoded`.
#pragma once
#include "picture/DecodedPicture.h"
#include "values/ByteSet.h"

DecodeStatus decodeJpeg(BytesRef bytes, StillPicture& picture);
DecodeStatus decodePng(BytesRef bytes, StillPicture& picture);
DecodeStatus decodeBmp(BytesRef bytes, StillPicture& picture);
// `icon` and `cursor`: the chosen entry's image data, which the platform turns into an icon.
DecodeStatus decodeIconFile(BytesRef bytes, PictureKind kind, IconImage& image);
DecodeStatus decodePcx256(BytesRef bytes, StillPicture& picture);
DecodeStatus decodePcxMono(BytesRef bytes, StillPicture& picture);
// With `animate` on, a GIF of more than one image and the trailer gives its opened animation, which
// reads `bytes` as it plays; otherwise the first image, still.
DecodeStatus decodeGif(BytesRef bytes, bool animate, DecodedPicture& picture);

// Recognition, then the kind's decoder.
DecodeStatus decodePicture(BytesRef bytes, bool animate, DecodedPicture& picture);
