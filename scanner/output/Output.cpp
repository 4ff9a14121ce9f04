#include "scanner/output/Output.h"
#include "scanner/output/Cells.h"
#include "scanner/output/Table.h"

#include <algorithm>

#include <cstdint>

#include <nlohmann/json.hpp>

#include "scanner/text/Utf8.h"
#include "scanner/verdict/LabelText.h"
#include "scanner/platform/Console.h"
#include "SignatureTables.h"
#include "Version.h"

namespace {

void appendHexByte(std::string& out, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

bool isControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

bool isWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// RFC 4648's base64, padded with "=".
std::string base64Of(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t held = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t i = 0; i < 3; ++i) group = group << 8 | (i < held ? static_cast<unsigned char>(bytes[at + i]) : 0);
    for (size_t i = 0; i < 4; ++i) out += i <= held ? digits[group >> (18 - 6 * i) & 0x3F] : '=';
  }
  return out;
}

// Text as a JSON string where it is valid UTF-8; otherwise {"bytes": its bytes in base64}, as
// ripgrep's JSON gives bytes, since no escape inside a string could be told from the same characters
// written as text.
nlohmann::ordered_json jsonText(std::string_view text) {
  if (isWellFormedUtf8(text)) return std::string(text);
  return {{"bytes", base64Of(text)}};
}

nlohmann::ordered_json historyJson(const FileMetadata& history) {
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (const HistoryEvent& e : history.events)
    events.push_back({{"action", jsonText(e.action)}, {"when", jsonText(e.when)},
                      {"softwareAgent", jsonText(e.softwareAgent)}, {"changed", jsonText(e.changed)}});
  return events;
}

nlohmann::ordered_json evidenceJson(const std::vector<Evidence>& evidence) {
  nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
  for (const Evidence& e : evidence) {
    nlohmann::ordered_json piece;
    piece["kind"] = kindName(e.kind);
    piece["program"] = e.program ? nlohmann::ordered_json(jsonText(*e.program)) : nlohmann::ordered_json();
    piece["detail"] = jsonText(e.detail);
    if (e.program) piece["role"] = roleName(roleOf(e));
    if (e.quality) piece["quality"] = *e.quality;
    if (!e.when.empty()) piece["when"] = jsonText(e.when);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

// What the picture's coefficients show of its compressions (--content), on one line; empty where the
// file gave no such piece.
std::string contentText(const std::vector<Evidence>& evidence) {
  for (const Evidence& e : evidence)
    if (e.kind == EvidenceKind::content) return escapedForLine(e.detail);
  return "";
}

// A link is not read, so it has no verdict to show.
bool hasVerdict(const Verdict& v) { return v.status != ReadStatus::link; }

namespace {

// A program's name or a reason on one line of the table or one TSV cell.
std::string savedByText(const EvidenceSummary& summary) { return summary.savedBy ? escapedForLine(*summary.savedBy) : ""; }
std::string deviceText(const EvidenceSummary& summary) { return summary.device ? escapedForLine(*summary.device) : ""; }

}  // namespace

// The summary's cells in the order the table and TSV give them: saved by, device, edited, why.
std::vector<std::string> summaryCells(const EvidenceSummary& summary) {
  return {savedByText(summary), deviceText(summary), editedName(summary.edited), escapedForLine(summary.why)};
}

namespace {

// The summary's cells and, last, the content piece's, which the TSV gives only with --content.
std::vector<std::string> withContent(std::vector<std::string> cells, const std::vector<Evidence>& evidence) {
  cells.push_back(contentText(evidence));
  return cells;
}

// TSV and CSV give the same columns, each cell's text the same: tabs and line ends escaped, so that
// a row is one line. TSV separates them by tabs as they are; CSV by commas, as RFC 4180 has it:
// a cell that holds a comma or a double quote between double quotes, each of its quotes doubled,
// and CRLF at each row's end. On Windows a CSV begins with a byte-order mark, without which Excel
// takes UTF-8 for the ANSI code page.
enum class Separated { byTabs, byCommas };

class SeparatedWriter : public RowWriter {
public:
  SeparatedWriter(std::FILE* out, Columns columns, Separated form) : RowWriter(out), columns_(columns), form_(form) {}
  std::string headerText() const override {
#ifdef _WIN32
    const std::string start = form_ == Separated::byCommas ? "\xEF\xBB\xBF" : "";
#else
    const std::string start;
#endif
    return start + line({"path", "status", "trace", "tool", "time", "reason", "size"}, {"history", "history_error"},
                        {"saved_by", "device", "edited", "why", "content"}, "kind");
  }
  std::string rowText(const ScanRow& item) const override {
    const Verdict& v = item.verdict;
    const EvidenceSummary summary = columns_.evidence ? summarize(item.evidence) : EvidenceSummary();
    // The history as JSONL gives it, compact: JSON escapes tabs and line ends, so it fits a cell.
    // A link's trace cell is empty, as a size that was not learnt is: a link has no verdict.
    const std::string trace = !hasVerdict(v) ? "" : v.trace() ? "true" : "false";
    return line({shownPath(pathBytes(item.path), pathStyle), statusName(v.status), trace, valueText(item, v.tool),
                 valueText(item, v.time), escapedForLine(v.reason), v.size < 0 ? "" : std::to_string(v.size)},
                {historyJson(item.metadata).dump(), escapedForLine(item.metadata.error)},
                withContent(summaryCells(summary), item.evidence), v.kind ? v.kind : "");
  }

private:
  // The kind comes last, after the columns of every mode, so that each earlier column keeps its place.
  std::string line(std::initializer_list<std::string> cells, std::initializer_list<std::string> historyCells,
                   const std::vector<std::string>& evidenceCells, const std::string& kind) const {
    std::vector<const std::string*> shown;
    for (const std::string& c : cells) shown.push_back(&c);
    if (columns_.history)
      for (const std::string& c : historyCells) shown.push_back(&c);
    if (columns_.evidence)
      for (size_t i = 0; i < evidenceCells.size(); ++i)
        if (columns_.content || i + 1 != evidenceCells.size()) shown.push_back(&evidenceCells[i]);
    shown.push_back(&kind);
    const bool csv = form_ == Separated::byCommas;
    std::string line;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (i > 0) line += csv ? ',' : '\t';
      line += csv ? csvCell(*shown[i]) : *shown[i];
    }
    return line += csv ? "\r\n" : "\n";
  }
  Columns columns_;
  Separated form_;
};

// A row's path as JSONL writes it, and whether that is its escaped form.
struct JsonPath {
  std::string text;
  bool escaped;
};

JsonPath jsonPathOf(const NativePath& path) {
  const std::string bytes = pathBytes(path);
  const bool valid = isWellFormedUtf8(bytes);
  return {valid ? bytes : escapedForLine(bytes), !valid};
}

class JsonLinesWriter : public RowWriter {
public:
  JsonLinesWriter(std::FILE* out, Columns columns) : RowWriter(out), columns_(columns) {}
  std::string rowText(const ScanRow& item) const override {
    const Verdict& v = item.verdict;
    const JsonPath path = jsonPathOf(item.path);
    nlohmann::ordered_json line;
    line["index"] = item.index;
    line["path"] = path.text;
    line["path_escaped"] = path.escaped;
    line["status"] = statusName(v.status);
    line["kind"] = v.kind ? nlohmann::ordered_json(v.kind) : nlohmann::ordered_json();
    line["reason"] = v.reason.empty() ? nlohmann::ordered_json() : jsonText(v.reason);
    line["size"] = v.size < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(v.size);
    line["mtime"] = v.modified ? nlohmann::ordered_json(*v.modified) : nlohmann::ordered_json();
    line["trace"] = v.trace();
    line["position"] = v.trace() ? nlohmann::ordered_json(v.position) : nlohmann::ordered_json();
    line["tool"] = v.trace() ? jsonText(utf8FromLabelBytes(v.tool)) : nlohmann::ordered_json();
    line["time"] = v.trace() ? jsonText(utf8FromLabelBytes(v.time)) : nlohmann::ordered_json();
    const auto orNull = [](const std::optional<std::string>& text) {
      return text ? nlohmann::ordered_json(jsonText(*text)) : nlohmann::ordered_json();
    };
    if (columns_.history) {
      const FileMetadata& history = item.metadata;
      line["history"] = historyJson(history);
      line["history_error"] = history.error.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(jsonText(history.error));
    }
    if (columns_.evidence) {
      const EvidenceSummary summary = summarize(item.evidence);
      line["evidence"] = evidenceJson(item.evidence);
      line["saved_by"] = orNull(summary.savedBy);
      line["saved_by_kind"] = summary.savedByKind ? nlohmann::ordered_json(kindName(*summary.savedByKind)) : nlohmann::ordered_json();
      nlohmann::ordered_json editedBy = nlohmann::ordered_json::array();
      for (const std::string& program : summary.editedBy) editedBy.push_back(jsonText(program));
      line["edited_by"] = std::move(editedBy);
      line["device"] = orNull(summary.device);
      line["edited"] = editedName(summary.edited);
      line["why"] = summary.why.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(jsonText(summary.why));
    }
    if (columns_.content) {
      const auto piece = std::find_if(item.evidence.begin(), item.evidence.end(),
                                      [](const Evidence& e) { return e.kind == EvidenceKind::content; });
      line["content"] = piece == item.evidence.end() ? nlohmann::ordered_json() : nlohmann::ordered_json(jsonText(piece->detail));
    }
    line["scanner_version"] = RETUSCAN_VERSION_TEXT;
    line["signature_tables"] = signatureTablesDigest;
    return line.dump() + '\n';
  }

private:
  Columns columns_;
};

}  // namespace

bool RowWriter::write(std::string_view text) const { return text.empty() || writeText(out_, text); }

std::unique_ptr<RowWriter> makeRowWriter(Format format, std::FILE* out, Columns columns) {
  switch (format) {
    case Format::tsv: return std::make_unique<SeparatedWriter>(out, columns, Separated::byTabs);
    case Format::csv: return std::make_unique<SeparatedWriter>(out, columns, Separated::byCommas);
    case Format::jsonl: return std::make_unique<JsonLinesWriter>(out, columns);
    case Format::table: break;
  }
  return makeTableWriter(out, columns);
}

std::string valueText(const ScanRow& item, const std::string& gbk) {
  return item.verdict.trace() ? escapedForLine(utf8FromLabelBytes(gbk)) : std::string();
}

std::string jsonPathText(const NativePath& path) { return jsonPathOf(path).text; }

std::string csvCell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) (quoted += c) += c == '"' ? "\"" : "";
  return quoted += '"';
}

std::string escapedForLine(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t place = 0; place < bytes.size();) {
    uint32_t code;
    const size_t length = utf8SequenceAt(bytes.substr(place), code);
    if (length == 0) {
      appendHexByte(out, static_cast<unsigned char>(bytes[place++]));
      continue;
    }
    if (code == '\\') {
      out += "\\\\";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (isControl(code)) {
      for (size_t i = 0; i < length; ++i) appendHexByte(out, static_cast<unsigned char>(bytes[place + i]));
    } else {
      out.append(bytes.substr(place, length));
    }
    place += length;
  }
  return out;
}

Fitting startWithin(std::string_view utf8, size_t width) {
  Fitting taken{0, 0};
  uint32_t code;
  while (taken.bytes < utf8.size()) {
    const size_t length = utf8SequenceAt(utf8.substr(taken.bytes), code);
    const size_t columns = length != 0 && isWide(code) ? 2 : 1;
    if (taken.columns + columns > width) break;
    taken.columns += columns;
    taken.bytes += length != 0 ? length : 1;
  }
  return taken;
}

size_t displayWidth(std::string_view utf8) { return startWithin(utf8, SIZE_MAX).columns; }

std::string shownPath(std::string_view bytes, PathStyle style) {
  if (style == PathStyle::posix) return escapedForLine(bytes);
  uint32_t code;
  for (size_t place = 0; place < bytes.size();) {
    const size_t length = utf8SequenceAt(bytes.substr(place), code);
    if (length == 0 || isControl(code) || code == '"') return '"' + escapedForLine(bytes) + '"';
    place += length;
  }
  return std::string(bytes);
}
