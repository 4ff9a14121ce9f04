#include "scanner/output/Table.h"

#include <string>
#include <vector>

#include "scanner/output/Cells.h"

namespace {

class TableWriter : public RowWriter {
public:
  TableWriter(std::FILE* out, Columns columns) : RowWriter(out), columns_(columns) {}
  std::string headerText() const override {
    std::string text;
    line(text, "STATUS", "TRACE", "TOOL", "TIME", {"SAVED BY", "DEVICE", "EDITED", "WHY"}, "PATH", "CONTENT");
    return text;
  }
  std::string rowText(const WalkItem& item) const override {
    std::string text;
    const Verdict& v = item.verdict;
    // Where the read failed the window shows no values, so the reason can take the tool's place.
    const std::string tool = v.reason.empty() ? valueText(item, v.tool) : "(" + escapedForLine(v.reason) + ")";
    const EvidenceSummary summary = columns_.evidence ? summarize(item.evidence) : EvidenceSummary();
    line(text, statusName(v.status), !hasVerdict(v) ? "-" : v.trace() ? "yes" : "no", tool, valueText(item, v.time),
         summaryCells(summary), shownPath(pathBytes(item.path), pathStyle), contentText(item.evidence));
    if (!columns_.history) return text;
    // Under the file's row, a line per event with no status: its number, agent, time, then the
    // action and the changed parts where the path stands.
    const FileMetadata& history = item.metadata;
    for (size_t i = 0; i < history.events.size(); ++i) {
      const HistoryEvent& e = history.events[i];
      line(text, "", "#" + std::to_string(i + 1), escapedForLine(e.softwareAgent), escapedForLine(e.when), {},
           escapedForLine(e.changed.empty() ? e.action : e.action + " " + e.changed));
    }
    if (!history.error.empty()) line(text, "", "#!", "(history: " + escapedForLine(history.error) + ")", "", {}, "");
    return text;
  }

private:
  // What does not fit its column is cut, so that every column starts where its heading does.
  static void cell(std::string& line, const std::string& text, size_t width) {
    Fitting shown = startWithin(text, width);
    if (shown.bytes < text.size()) {
      shown = startWithin(text, width - 1);
      line.append(text, 0, shown.bytes) += "…";
      ++shown.columns;
    } else {
      line += text;
    }
    line.append(width - shown.columns + 2, ' ');
  }
  void line(std::string& line, const std::string& status, const std::string& trace, const std::string& tool,
            const std::string& time, const std::vector<std::string>& summary, const std::string& path,
            const std::string& content = "") const {
    cell(line, status, 10);
    cell(line, trace, 5);
    cell(line, tool, 34);
    cell(line, time, 25);
    if (columns_.evidence) {
      static const size_t widths[] = {34, 24, 8, 34};  // saved by, device, edited, why
      for (size_t i = 0; i < 4; ++i) cell(line, i < summary.size() ? summary[i] : std::string(), widths[i]);
    }
    if (columns_.content) cell(line, content, 34);
    line += path;
    line += '\n';
  }
  Columns columns_;
};

}  // namespace

std::unique_ptr<RowWriter> makeTableWriter(std::FILE* out, Columns columns) { return std::make_unique<TableWriter>(out, columns); }
