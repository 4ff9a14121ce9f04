#include "picture/Decoders.h"

DecodeStatus decodeIconFile(BytesRef, PictureKind, DecodedPicture&) { return DecodeStatus::unsupported; }
