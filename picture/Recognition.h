// The kind of a picture, chosen from its first eight bytes and never from a file name.
#pragma once
#include <optional>

#include "picture/PixelTypes.h"
#include "values/ByteSet.h"

std::optional<PictureKind> recognisePicture(BytesRef bytes);
// The enumerator's own name, "pcxMono" say.
const char* pictureKindName(PictureKind kind);
