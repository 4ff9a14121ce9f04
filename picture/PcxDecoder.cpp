#include "picture/Decoders.h"

DecodeStatus decodePcx256(BytesRef, DecodedPicture&) { return DecodeStatus::unsupported; }
DecodeStatus decodePcxMono(BytesRef, DecodedPicture&) { return DecodeStatus::unsupported; }
