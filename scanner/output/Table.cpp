#include "scanner/output/Table.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/output/Cells.h"

namespace {

struct Column {
  const char* heading;
  size_t width;
};

// A column of the fitted form: it gets `least` columns, then, in the order of `turn`, up to `most`.
// The path's claim, with no heading, is a share of the width that the columns leave it.
struct Claim {
  const char* heading;
  size_t least, most;
  int turn;
};

constexpr size_t gap = 2;
constexpr const char* pathHeading = "PATH";
// What a file's first bytes make it: the longest kind ("bzip2", "other") takes five columns.
constexpr const char* kindHeading = "KIND";

// Today's full table, which scripts read by position.
std::vector<Column> fullColumns(Columns columns) {
  std::vector<Column> shown{{"STATUS", 10}, {"TRACE", 5}, {"TOOL", 34}, {"TIME", 25}};
  if (columns.evidence)
    for (const Column c : {Column{"SAVED BY", 34}, {"DEVICE", 24}, {"EDITED", 8}, {"WHY", 34}}) shown.push_back(c);
  if (columns.content) shown.push_back({"CONTENT", 34});
  return shown;
}

// The fitted form's columns. Without --evidence, a third of the width is kept for the path first,
// so that a path of a folder or two stays on its row, then TOOL and TIME grow. With --evidence, TOOL
// and TIME are left out: the trace is one of the pieces that SAVED BY and WHY weigh, and a failed
// read's reason takes SAVED BY's place. SAVED BY, what such a row is read by, grows first, then DEVICE
// to a camera's usual name, then WHY, whose end is the part it can best do without; such a row
// rarely leaves its path room, which then has a line of its own.
std::vector<Claim> fittedClaims(Columns columns) {
  std::vector<Claim> claims{{"STATUS", 10, 10, 0}, {"TRACE", 5, 5, 0}, {kindHeading, 5, 5, 0}};
  if (!columns.evidence) {
    for (const Claim c : {Claim{nullptr, 0, columns.width / 3, 1}, {"TOOL", 17, 34, 2}, {"TIME", 17, 25, 3}})
      claims.push_back(c);
    return claims;
  }
  for (const Claim c : {Claim{"SAVED BY", 16, 30, 1}, {"DEVICE", 8, 16, 2}, {"EDITED", 8, 8, 0}, {"WHY", 16, 100, 3}})
    claims.push_back(c);
  if (columns.content) claims.push_back({"CONTENT", 12, 34, 4});
  claims.push_back({nullptr, 0, columns.width / 4, 5});
  return claims;
}

std::vector<Column> fittedColumns(Columns columns) {
  std::vector<Claim> claims = fittedClaims(columns);
  size_t taken = 0;
  for (const Claim& c : claims)
    if (c.heading != nullptr) taken += c.least + gap;
  // The kind is shown where it fits beside the columns' least, and is the first to give way.
  const auto kind = std::find_if(claims.begin(), claims.end(), [](const Claim& c) { return c.heading == kindHeading; });
  if (taken > columns.width) {
    taken -= kind->least + gap;
    claims.erase(kind);
  }
  // A terminal narrower than the columns' least takes from the last to grow first, down to a
  // heading's width, so that --content still fits 80 columns.
  for (int turn = 5; turn >= 1 && taken > columns.width; --turn)
    for (Claim& c : claims) {
      if (c.turn != turn || c.heading == nullptr) continue;
      const size_t floor = std::max<size_t>(std::string_view(c.heading).size(), 6);
      const size_t less = std::min(taken - columns.width, c.least > floor ? c.least - floor : 0);
      c.least -= less;
      taken -= less;
    }
  size_t room = columns.width > taken ? columns.width - taken : 0;
  std::vector<size_t> widths;
  for (const Claim& c : claims) widths.push_back(c.least);
  for (int turn = 1; turn <= 5; ++turn)
    for (size_t i = 0; i < claims.size(); ++i) {
      if (claims[i].turn != turn) continue;
      const size_t more = std::min(room, claims[i].most - claims[i].least);
      widths[i] += more;
      room -= more;
    }
  std::vector<Column> shown;
  for (size_t i = 0; i < claims.size(); ++i)
    if (claims[i].heading != nullptr) shown.push_back({claims[i].heading, widths[i]});
  return shown;
}

bool isBreak(char c) { return c == ' ' || c == ';' || c == ',' || c == ':' || c == '(' || c == '/' || c == '+'; }

// Where a line's own text ends: padding that nothing follows is left off.
void endLine(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
}

class TableWriter : public RowWriter {
public:
  TableWriter(std::FILE* out, Columns columns)
      : RowWriter(out), columns_(columns), fitted_(columns.width > 0),
        shown_(fitted_ ? fittedColumns(columns) : fullColumns(columns)),
        showsKind_(std::any_of(shown_.begin(), shown_.end(), [](const Column& c) { return c.heading == kindHeading; })) {}

  std::string headerText() const override {
    std::vector<std::string> headings;
    for (const Column& c : shown_) headings.push_back(c.heading);
    std::string text;
    withPath(text, headings, pathHeading);
    return text;
  }

  std::string rowText(const ScanRow& item) const override {
    std::string text;
    const Verdict& v = item.verdict;
    const std::string reason = v.reason.empty() ? "" : "(" + escapedForLine(v.reason) + ")";
    const std::string path = shownPath(pathBytes(item.path), pathStyle);
    std::vector<std::string> cells{statusName(v.status), !hasVerdict(v) ? "-" : v.trace() ? "yes" : "no"};
    if (showsKind_) cells.push_back(v.kind ? v.kind : "-");
    if (!fitted_ || !columns_.evidence) {
      // Where the read failed the window shows no values, so the reason can take the tool's place.
      cells.push_back(reason.empty() ? valueText(item, v.tool) : reason);
      cells.push_back(valueText(item, v.time));
    }
    if (columns_.evidence) {
      std::vector<std::string> summary = summaryCells(summarize(item.evidence));
      if (fitted_ && !reason.empty()) summary[0] = summary[0].empty() ? reason : reason + " " + summary[0];
      cells.insert(cells.end(), summary.begin(), summary.end());
    }
    if (columns_.content) cells.push_back(contentText(item.evidence));
    withPath(text, cells, path);
    if (!columns_.history) return text;
    // Under the file's row, a line per event with no status: its number, agent, time, then the
    // action and the changed parts where the path stands (in the fitted form, where the columns
    // after the agent's and the time's begin).
    const FileMetadata& history = item.metadata;
    for (size_t i = 0; i < history.events.size(); ++i) {
      const HistoryEvent& e = history.events[i];
      const std::string action = escapedForLine(e.changed.empty() ? e.action : e.action + " " + e.changed);
      spanning(text, {"", "#" + std::to_string(i + 1), escapedForLine(e.softwareAgent), escapedForLine(e.when)}, action);
    }
    if (!history.error.empty()) {
      const std::string error = "(history: " + escapedForLine(history.error) + ")";
      if (fitted_)
        spanning(text, {"", "#!"}, error);
      else
        spanning(text, {"", "#!", error}, "");
    }
    return text;
  }

private:
  // What does not fit its column is cut, so that every column starts where its heading does.
  void cell(std::string& line, const std::string& text, size_t width) const {
    const std::string shown = fitted_ ? cutToWidth(text, width) : fullCut(text, width);
    line += shown;
    line.append(width - displayWidth(shown) + gap, ' ');
  }
  static std::string fullCut(const std::string& text, size_t width) {
    const Fitting shown = startWithin(text, width);
    if (shown.bytes == text.size()) return text;
    return text.substr(0, startWithin(text, width - 1).bytes) + "…";
  }
  // The columns' cells, the first ones given and the rest empty; returns where the next text begins.
  size_t cells(std::string& line, const std::vector<std::string>& given) const {
    size_t at = 0;
    for (size_t i = 0; i < shown_.size(); ++i) {
      cell(line, i < given.size() ? given[i] : std::string(), shown_[i].width);
      at += shown_[i].width + gap;
    }
    return at;
  }
  // A row and its path: whole, after the columns where it fits the width, else on a line of its own.
  void withPath(std::string& text, const std::vector<std::string>& given, const std::string& path) const {
    std::string line;
    const size_t at = cells(line, given);
    if (!fitted_) {
      text += line + path + '\n';
      return;
    }
    if (at + displayWidth(path) > columns_.width) {
      endLine(line);
      line += "  ";
    }
    line += path;
    endLine(line);
    text += line;
  }
  // A line under a row: in the full form the given cells and `rest` where the path stands; in the
  // fitted form `rest` begins after the given cells and is cut at the width.
  void spanning(std::string& text, const std::vector<std::string>& given, const std::string& rest) const {
    std::string line;
    if (!fitted_) {
      cells(line, given);
      text += line + rest + '\n';
      return;
    }
    size_t at = 0;
    for (size_t i = 0; i < given.size() && i < shown_.size(); ++i) {
      cell(line, given[i], shown_[i].width);
      at += shown_[i].width + gap;
    }
    if (at < columns_.width) line += cutToWidth(rest, columns_.width - at);
    endLine(line);
    text += line;
  }

  Columns columns_;
  bool fitted_;
  std::vector<Column> shown_;
  bool showsKind_;
};

}  // namespace

std::string cutToWidth(const std::string& text, size_t width) {
  if (startWithin(text, width).bytes == text.size()) return text;
  if (width == 0) return "";
  const size_t room = width - 1;
  const size_t kept = startWithin(text, room).bytes;
  // A break is a place where the text after it starts a new word or part: cut there if one lies in
  // the last third of the room, and leave off the spaces and marks before it.
  size_t cut = kept;
  for (size_t at = kept; at > 0 && displayWidth(std::string_view(text).substr(0, at)) * 3 >= room * 2; --at)
    if (isBreak(text[at]) || isBreak(text[at - 1])) {
      cut = at;
      break;
    }
  while (cut > 0 && isBreak(text[cut - 1])) --cut;
  if (cut == 0) cut = kept;
  return text.substr(0, cut) + "…";
}

std::unique_ptr<RowWriter> makeTableWriter(std::FILE* out, Columns columns) { return std::make_unique<TableWriter>(out, columns); }
