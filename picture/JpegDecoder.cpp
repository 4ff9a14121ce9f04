#include "picture/Decoders.h"

DecodeStatus decodeJpeg(BytesRef, DecodedPicture&) { return DecodeStatus::unsupported; }
