#pragma once
// The example Huffman tables of the JPEG standard (ITU-T T.81 Annex K.3), which encoders that do not
// optimise their tables write as they stand: libjpeg's default for baseline files among them.
#include <cstdint>

#include "scanner/evidence/JpegStructure.h"

// Which standard table a DHT table of class `tableClass` (0 DC, 1 AC) is: its 16 counts of codes by
// length, then its values.
StandardHuffman standardHuffmanOf(uint8_t tableClass, const uint8_t* counts, const uint8_t* values, size_t valueCount);
