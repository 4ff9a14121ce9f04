#pragma once
// What the run and a metadata helper (MetadataHelpers.h) say to each other over the pipe between
// them: a path to read, and the row made of it. Numbers are little-endian, texts counted.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "scanner/verdict/Verdict.h"

struct HelperRequest {
  uint64_t index = 0;  // the item's place in the walk, which its JSONL row carries
  std::string path;    // in pathBytes' form
  // Replied to at once, never held back with later replies: so that where the helper ends, the
  // run knows that this file's reading ended it.
  bool atOnce = false;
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

// What has come from the other side, at most `capacity` bytes; 0 where it has ended.
using ReadSome = std::function<size_t(char* into, size_t capacity)>;

// The messages as they come, read in as few calls as they came in.
class MessageReader {
public:
  explicit MessageReader(ReadSome readSome) : readSome_(std::move(readSome)), buffer_(1 << 16) {}
  // Exactly `length` bytes; false where the other side ended first.
  bool read(char* into, size_t length);
  // Whether bytes that came are not yet taken.
  bool holdsMore() const { return start_ != end_; }

private:
  ReadSome readSome_;
  std::vector<char> buffer_;
  size_t start_ = 0, end_ = 0;  // what is read and not yet taken
};

std::string requestBytes(const HelperRequest& request);
bool readRequest(MessageReader& read, HelperRequest& request);
std::string replyBytes(const HelperReply& reply);
bool readReply(MessageReader& read, HelperReply& reply);
