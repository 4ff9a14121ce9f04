#pragma once
// What the run and a metadata helper (MetadataHelpers.h) say to each other over the pipe between
// them: a path to read, and the row made of it. Numbers are little-endian, texts counted.
#include <cstdint>
#include <functional>
#include <string>

#include "scanner/Verdict.h"

struct HelperRequest {
  uint64_t index = 0;  // the item's place in the walk, which its JSONL row carries
  std::string path;    // in pathBytes' form
};

struct HelperReply {
  // `passedOn`: the file is larger than this helper holds; nothing of it was read beyond its size.
  enum class Kind : uint8_t { row, passedOn };
  Kind kind = Kind::row;
  ReadStatus status = ReadStatus::unreadable;  // the verdict's, for the run's exit status
  int64_t size = -1;                           // the verdict's, for the progress line
  std::string row;                             // the row's whole lines, as the run would write them
};

// The one byte by which a helper says that it has started and waits for requests.
constexpr char helperReady = 'R';

// Reads exactly the bytes asked for, false where the other side has ended.
using ReadExactly = std::function<bool(char* into, size_t length)>;

std::string requestBytes(const HelperRequest& request);
bool readRequest(const ReadExactly& read, HelperRequest& request);
std::string replyBytes(const HelperReply& reply);
bool readReply(const ReadExactly& read, HelperReply& reply);
