#pragma once
// The JPEG encoders that the project's own signature table (encoder_signatures.tsv, made by
// scripts/make-encoder-signatures.py from files that Debian's encoders wrote and from real files whose
// metadata names their setting) knows by the exact quantization tables they write. Tables that the IJG
// quality formula gives are not in it: those are computed, not matched.
#include <string_view>
#include <vector>

#include "scanner/evidence/QuantTables.h"

struct EncoderName {
  std::string_view program;  // "ffmpeg (MJPEG)", "Adobe Photoshop"
  std::string_view setting;  // "-q:v 5, 4:2:0 or 4:4:4", "Save As quality 12"
  bool operator==(const EncoderName& other) const { return program == other.program && setting == other.setting; }
};

// Every program and setting known to write exactly these tables, for exactly these components; empty
// when none is.
std::vector<EncoderName> matchEncoderSignature(const QuantTableSet& tables);

// Whether the table knows the tables that `program` writes at `setting` ("Adobe Photoshop", "Save As
// quality 8"): a setting that a file states can then be held against the file's own tables.
bool knowsSetting(std::string_view program, std::string_view setting);
