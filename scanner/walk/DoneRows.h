#pragma once
// The files that an earlier run has already read (--skip-done): its JSONL rows, of the same mode
// (with or without the history and the evidence), whose status is "read". A file is done where such
// a row has its path and the file still has that row's size and modification time. A run that was
// cut off may end in half a line: that line, and any other that does not parse, is passed over.
// Rows are read as they pass, keeping only the fields above, so that a line of any length costs at
// most `Limits::doneRowFieldBytes` bytes a field; a row whose path or status is longer is passed over too, and
// no row of the scanner's is: a Windows path of 32,767 UTF-16 units is 384 KiB at most, escaped.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "scanner/Limits.h"
#include "scanner/output/Columns.h"
#include "scanner/platform/Files.h"

class DoneRows {
public:
  explicit DoneRows(Columns columns) : columns_(columns) {}
  // False, with the reason, where the file could not be read.
  bool add(const std::string& jsonlPath, std::string& reason);
  bool empty() const { return done_.empty(); }
  // Whether the file at `path` (its row's path text, as jsonPathText gives it) is done.
  bool isDone(const std::string& pathText, const NativePath& path) const;

private:
  struct Seen {
    int64_t size, modified;
  };
  Columns columns_;
  std::unordered_map<std::string, Seen> done_;
};
