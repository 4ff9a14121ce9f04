#include "picture/Decoders.h"

DecodeStatus decodeBmp(BytesRef, DecodedPicture&) { return DecodeStatus::unsupported; }
