#include "picture/Decoders.h"

DecodeStatus decodeGif(BytesRef, bool, DecodedPicture&) { return DecodeStatus::unsupported; }
