/*
 * Builds a table of finished files from an earlier run's rows, then tells whether a given file
 * still matches its row. add reads 64 KiB blocks through one JsonLineFields, closing the row at
 * each line feed and recording it if it passes the tests. A later row replaces an earlier one for
 * the same path, across calls too. isDone answers from that table, so add has to come first.
 */
#include "scanner/walk/DoneRows.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "scanner/Limits.h"
#include "scanner/walk/JsonLineFields.h"

namespace {

// Each value is the index of its field, so the order must match the names given to JsonLineFields
// in add.
enum Name { path, status, size, mtime, history, evidence, content };

}  // namespace

bool DoneRows::add(const std::string& jsonlPath, std::string& reason) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openForReading(nativePath(jsonlPath)), std::fclose);
  if (!file) {
    reason = jsonlPath + ": " + std::strerror(errno);
    return false;
  }
  JsonLineFields row({"path", "status", "size", "mtime", "history", "evidence", "content"}, Limits::doneRowFieldBytes);
  bool lineBegun = false;
  const auto take = [&] {
    const bool whole = row.end();
    lineBegun = false;
    using Kind = JsonLineFields::Field::Kind;
    const auto present = [&](Name name) { return row.field(name).kind != Kind::absent; };
    // A column counts as present whatever its value, null included.
    if (whole && row.field(status).kind == Kind::string && row.field(status).text == "read" &&
        row.field(path).kind == Kind::string && row.field(size).kind == Kind::integer &&
        row.field(mtime).kind == Kind::integer && present(history) == columns_.history &&
        present(evidence) == columns_.evidence && present(content) == columns_.content)
      done_[row.field(path).text] = {row.field(size).integer, row.field(mtime).integer};
    // Without this, a failed line would make every later one fail.
    row.clear();
  };
  char buffer[1 << 16];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    size_t start = 0;
    for (size_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') continue;
      row.add(std::string_view(buffer + start, i - start));
      take();
      start = i + 1;
    }
    // The parser's state carries a line begun here into the next block.
    if (start < got) {
      row.add(std::string_view(buffer + start, got - start));
      lineBegun = true;
    }
    if (got == 0) break;
  }
  if (std::ferror(file.get())) {
    reason = jsonlPath + ": " + std::strerror(errno);
    return false;
  }
  // A last line without its line end is where a run was cut off; it counts only if it is whole.
  if (lineBegun) take();
  return true;
}

bool DoneRows::isDone(const std::string& pathText, const NativePath& path) const {
  const auto seen = done_.find(pathText);
  if (seen == done_.end()) return false;
  ReadOnlyFile file;
  std::string reason;
  if (file.open(path, reason, ReadOnlyFile::Reading::inPieces) != ReadOnlyFile::Opened::yes) return false;
  return file.size() == seen->second.size && file.modified() == seen->second.modified;
}
