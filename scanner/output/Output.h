#pragma once
// The three forms of the scanner's output, one line per item, and how paths and values that may
// hold any bytes are written so that every line reads back unambiguously.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "scanner/output/Columns.h"
#include "scanner/scan/Row.h"
#include "scanner/platform/Files.h"

enum class Format { table, tsv, csv, jsonl };


// A row's text depends on its item alone, so that it can be made on the thread that scanned the item
// and written later, in order, by another.
class RowWriter {
public:
  explicit RowWriter(std::FILE* out) : out_(out) {}
  virtual ~RowWriter() = default;
  virtual std::string headerText() const { return {}; }
  // One or more whole lines.
  virtual std::string rowText(const ScanRow& item) const = 0;
  // False where the text could not be written whole; errno then says why.
  bool write(std::string_view text) const;

private:
  std::FILE* out_;
};
std::unique_ptr<RowWriter> makeRowWriter(Format format, std::FILE* out, Columns columns = {});

// A path as a JSONL row's "path" gives it: its bytes where they are valid UTF-8, else escaped.
std::string jsonPathText(const NativePath& path);
// Valid UTF-8 stays as it is, except: a backslash is written "\\", tab, line feed and carriage
// return "\t", "\n", "\r", and every byte of any other control character (C0, DEL, C1) and every
// byte that is not part of valid UTF-8 "\xNN" (two upper-case hex digits, the byte itself).
std::string escapedForLine(std::string_view bytes);
// A CSV cell as RFC 4180 has it: as it is, or between double quotes, each of its quotes doubled,
// where it holds a comma, a double quote or a line break.
std::string csvCell(std::string_view text);
// A path in the table and TSV. POSIX: escapedForLine. Windows: as Windows writes it, unless it holds
// what no name can show (a control character, a lone surrogate) or a double quote, which no name
// holds either; then the whole path is escapedForLine's form in double quotes, so that neither a
// separator before a name such as "x0A" nor a typed path can be mistaken for an escape.
std::string shownPath(std::string_view bytes, PathStyle style);
// Columns of a terminal that the UTF-8 text takes: two for East Asian wide characters.
size_t displayWidth(std::string_view utf8);
