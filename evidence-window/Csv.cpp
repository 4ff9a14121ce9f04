/*
 * Turns rows, in the order given, into the bytes of an export. CSV passes each cell through
 * csvCell under headings in the chosen language; JSONL joins what parsing already stored in each
 * row.
 */
#include "evidence-window/Csv.h"

#include "evidence-window/Utf16.h"
#include "scanner/output/Output.h"

namespace {

void row(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) (out += i == 0 ? "" : ",") += csvCell(cells[i]);
  out += "\r\n";
}

}  // namespace

std::string csvText(const std::vector<const EvidenceRow*>& rows, Language language) {
  std::string out = "\xEF\xBB\xBF";
  const auto says = [&](TextId id) { return utf8FromUtf16(text(id, language)); };
  row(out, {says(TextId::columnFile), says(TextId::columnAnswer), says(TextId::columnSavedBy), says(TextId::columnWhy)});
  for (const EvidenceRow* r : rows) row(out, {r->path, utf8FromUtf16(answerText(*r, language)), r->savedBy, r->why});
  return out;
}

std::string jsonlText(const std::vector<const EvidenceRow*>& rows) {
  std::string out;
  // exportLine already ends in its line feed, so nothing goes between rows.
  for (const EvidenceRow* r : rows) out += r->exportLine;
  return out;
}
