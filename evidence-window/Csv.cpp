#include "evidence-window/Csv.h"

#include "evidence-window/Utf16.h"

namespace {

void cell(std::string& out, const std::string& text, bool first) {
  if (!first) out += ',';
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void row(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) cell(out, cells[i], i == 0);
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
  for (const EvidenceRow* r : rows) out += r->exportLine;
  return out;
}
