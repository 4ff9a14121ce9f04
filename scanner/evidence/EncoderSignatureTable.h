#pragma once
// The signature table's compiled form, generated from encoder_signatures.tsv at build time.
#include <cstddef>
#include <cstdint>

#include "scanner/evidence/EncoderSignatures.h"

struct SignatureTable {
  uint8_t id;
  bool sixteenBit;
  uint16_t values[64];  // natural order
};

// JPEG allows four tables; the encoders in the table write at most three components.
constexpr size_t signatureMaxComponents = 4;
constexpr size_t signatureMaxTables = 4;

struct EncoderSignature {
  uint8_t componentCount;
  uint8_t componentTable[signatureMaxComponents];
  uint8_t tableCount;
  SignatureTable tables[signatureMaxTables];
  uint16_t firstName;  // into encoderSignatureNames
  uint16_t nameCount;
};

extern const EncoderSignature encoderSignatures[];
extern const size_t encoderSignatureCount;
extern const EncoderName encoderSignatureNames[];
