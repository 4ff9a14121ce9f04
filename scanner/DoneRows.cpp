/*
 * Gathers the files that earlier JSONL output records as read, and tells whether one is unchanged
 * since. The rows that add accepts go into a map from path to size and modification time, which
 * isDone compares with the file on disk. A later row for a path replaces the earlier one.
 */
#include "scanner/DoneRows.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

bool DoneRows::add(const std::string& jsonlPath, std::string& reason) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openForReading(nativePath(jsonlPath)), std::fclose);
  if (!file) {
    reason = jsonlPath + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  char buffer[1 << 16];
  const auto take = [&] {
    // Exceptions are off here, so a broken line gives a discarded value, which is no object and is
    // passed over.
    const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
    line.clear();
    // A row with more or fewer of the optional columns than columns_ asks for does not count.
    if (!row.is_object() || row.value("status", "") != "read" || !row.contains("path") || !row["path"].is_string() ||
        !row.contains("size") || !row["size"].is_number_integer() || !row.contains("mtime") ||
        !row["mtime"].is_number_integer() || row.contains("history") != columns_.history ||
        row.contains("evidence") != columns_.evidence || row.contains("content") != columns_.content)
      return;
    done_[row["path"].get<std::string>()] = {row["size"].get<int64_t>(), row["mtime"].get<int64_t>()};
  };
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    for (size_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      take();
    }
    // Zero means the end or a failure, which ferror tells apart below.
    if (got == 0) break;
  }
  if (std::ferror(file.get())) {
    reason = jsonlPath + ": " + std::strerror(errno);
    return false;
  }
  // A last line without its line end is where a run was cut off; it counts only if it is whole.
  if (!line.empty()) take();
  return true;
}

bool DoneRows::isDone(const std::string& pathText, const NativePath& path) const {
  const auto seen = done_.find(pathText);
  if (seen == done_.end()) return false;
  ReadOnlyFile file;
  std::string reason;
  // A file that cannot be opened now counts as not done.
  if (file.open(path, reason, ReadOnlyFile::Reading::inPieces) != ReadOnlyFile::Opened::yes) return false;
  return file.size() == seen->second.size && file.modified() == seen->second.modified;
}
