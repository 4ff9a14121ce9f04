#pragma once
// Every piece of evidence of the programs that wrote or edited one file, in the order a row gives
// them: the window's trace, the editing history's events, the metadata fields in the order the file
// holds them, and what the compressed data shows of its encoder.
#include <string_view>
#include <vector>

#include "scanner/metadata/History.h"
#include "scanner/verdict/Verdict.h"
#include "scanner/evidence/Evidence.h"

// `bytes` are those the metadata was read from, `read` which part of the file they are, and `places`
// where a PNG's chunks stood in the file where they were read apart: the readers of the container's
// own structure (a JPEG's segments and tables, a PNG's text chunks) walk the same.
std::vector<Evidence> evidenceOf(const Verdict& verdict, const FileMetadata& metadata, std::string_view bytes,
                                 BytesRead read, const PngChunkPlaces& places = {});

// The program that a JPEG comment names as its writer ("CREATOR: gd-jpeg v1.0 (using IJG JPEG v80),
// quality = 90" names "gd-jpeg v1.0 (using IJG JPEG v80)"), the phrase that names it, and the
// comment's line as written where the writer's settings were left out of the name; nothing where
// the comment names none.
struct CommentWriter {
  std::string program, phrase, asWritten;
};
std::optional<CommentWriter> commentWriter(std::string_view comment);
