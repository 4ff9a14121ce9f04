#pragma once
// Every bound that the scanner puts on what one file may cost it, with its reason: a file is data
// from anyone, so each count and length that a file decides stops at one of these.
#include <cstddef>
#include <cstdint>

struct Limits {
  // A JPEG's head.
  // A head of millions of tiny segments must not cost millions of entries: past these, they are counted.
  static constexpr size_t jpegSegmentsListed = 65536;
  // Four table ids, each defined again at most a few times by an honest file.
  static constexpr size_t jpegTablesListed = 64;
  static constexpr size_t jpegProblemsListed = 100;
  // Comments that name their writer do so in their first line.
  static constexpr size_t jpegCommentsListed = 100;
  static constexpr size_t jpegCommentBytesKept = 4096;
  static constexpr size_t photoshopResourcesKept = 256;
  // A text tag longer than this is not a camera's name or a date: what it holds is cut there.
  static constexpr uint32_t exifTextBytesKept = 256;

  // A PNG's text chunks.
  // The most text kept of one chunk, before or after inflating: a compressed chunk is inflated no
  // further, so that one built to inflate to gigabytes costs no more than an honest one.
  static constexpr size_t pngTextBytesKept = 64 * 1024;
  static constexpr size_t pngProgramTextsListed = 100;
  static constexpr size_t pngProblemsListed = 100;
};
