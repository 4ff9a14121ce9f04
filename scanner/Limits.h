#pragma once
// Every bound that the scanner puts on what one file, one row or one message may cost it, with its
// reason: a file is data from anyone, so each count and length that a file decides stops at one of
// these. Counts of items are "Listed" (what a reader keeps of a list; BoundedList.h counts the rest
// where a row says "N more") or "Shown" (what a text names of them); lengths are "Bytes". The
// window's own bound, 2 GiB a file, is largestWholeRead (files/), which the scanner keeps to as well.
#include <cstddef>
#include <cstdint>

struct Limits {
  // The metadata reader (metadata/).
  // A file up to this size is read whole and handed to the metadata toolkit as bytes in memory; beyond
  // it, only its XMP packet is read. Pictures' own files are far smaller; past this lie large TIFFs,
  // raw files and Photoshop documents, whose XMP is stored as a plain packet.
  static constexpr int64_t metadataReadWholeBytes = int64_t{64} << 20;
  // A packet is metadata, not pictures; a claim beyond this is a broken file, and keeping to it
  // keeps the scanner's memory bounded.
  static constexpr uint32_t xmpPacketBytes = 16u << 20;
  // A helper process holds at most this much of one file, unless it is the one that reads the larger
  // files, one at a time (scan/MetadataHelpers.h): so the scanner's memory stays within
  // metadataReadWholeBytes plus a share a worker, whatever the files' sizes.
  static constexpr int64_t workerShareBytes = int64_t{16} << 20;
  // A HEIF's Exif or XMP item is metadata, not pictures: an item larger than this is refused.
  static constexpr uint32_t heifItemBytes = 16u << 20;
  // A packet that cuts down to more than this (metadata/HistoryPacket.h) is refused rather than parsed.
  static constexpr size_t historyBytes = 1u << 20;
  // A JPEG's head and a large file's packet are searched this much at a time.
  static constexpr int64_t metadataPieceBytes = 1 << 20;
  // Expat keeps only an unfinished token between pieces, so its memory follows the largest token.
  static constexpr size_t xmlPieceBytes = 64 * 1024;

  // A JPEG's head (evidence/JpegStructure.h).
  // A head of millions of tiny segments must not cost millions of entries: past these, they are counted.
  static constexpr size_t jpegSegmentsListed = 65536;
  static constexpr size_t jpegTablesListed = 64;
  static constexpr size_t jpegProblemsListed = 100;
  static constexpr size_t jpegCommentsListed = 100;
  static constexpr size_t jpegCommentBytes = 4096;
  static constexpr size_t photoshopResourcesListed = 256;
  // A text tag longer than this is not a camera's name or a date: what it holds is cut there.
  static constexpr uint32_t exifTextBytes = 256;
  // What libjpeg may hold of a JPEG's coefficients (its max_memory_to_use): a larger picture's are not
  // read. A run with --content gives each metadata helper as much more memory.
  static constexpr long coefficientMemoryBytes = 512L * 1024 * 1024;

  // A PNG's text chunks (evidence/PngText.h).
  // The most text kept of one chunk, before or after inflating: a compressed chunk is inflated no
  // further, so that one built to inflate to gigabytes costs no more than an honest one.
  static constexpr size_t pngTextBytes = 64 * 1024;
  // The most kept of a hex-coded Exif profile's text: two digits a byte, for Exif of up to about 128 KiB.
  static constexpr size_t pngRawProfileBytes = 256 * 1024;
  // ImageMagick keeps an APP1 segment of XMP under the Exif profile's keyword: a few are looked into.
  static constexpr int pngRawProfilesRead = 4;
  static constexpr size_t pngProgramTextsListed = 100;
  static constexpr size_t pngProblemsListed = 100;

  // A row's evidence and its summary (evidence/Evidence.h).
  // Pieces of one kind and detail beyond this are cut, the last kept saying how many more there were.
  static constexpr size_t piecesOfAKindListed = 100;
  // A program's name as the summary's why quotes it.
  static constexpr size_t programNameBytes = 80;
  // The other programs that why names after the one that saved the file.
  static constexpr size_t otherProgramsShown = 6;
  static constexpr size_t whyBytes = 600;
  // A line of the signature table names two or three programs at most; past this, the rest are counted.
  static constexpr size_t claimProgramsShown = 3;

  // The rows of an earlier run (walk/DoneRows.h): a line of any length costs at most this a field; no
  // row of the scanner's is near it: a Windows path of 32,767 UTF-16 units is 384 KiB at most, escaped.
  static constexpr size_t doneRowFieldBytes = size_t{1} << 20;
  // The folder listings that --shard keeps to tell a list's lines that are no folders without a stat
  // (walk/Shards.h). A list that --list-only wrote walks each folder's files together and comes back
  // to a folder after its subfolders, so the folders on the way down are kept; the names kept are
  // bounded, whatever the folders' sizes.
  static constexpr size_t shardListingsKept = 16;
  static constexpr size_t shardNamesKept = size_t{1} << 17;
  // A message from a metadata helper (scan/HelperMessages.h): no path or row is near this long; a
  // longer count is a broken pipe's bytes, not a message.
  static constexpr uint64_t helperMessageBytes = uint64_t{1} << 30;
};
