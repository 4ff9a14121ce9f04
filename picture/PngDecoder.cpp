#include "picture/Decoders.h"

DecodeStatus decodePng(BytesRef, DecodedPicture&) { return DecodeStatus::unsupported; }
