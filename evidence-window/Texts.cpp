/*
 * Holds the window's wording as a constant table and builds from it the longer texts that depend
 * on a row. A lookup indexes the table directly by TextId, and compile-time checks keep table and
 * enum in step. The answer and details texts mix two sources: labels come from the table in the
 * chosen language, while the scanner's own words are converted from UTF-8 and left untranslated.
 * The details reuse the answer text, so the pane and the list column agree.
 */
#include "evidence-window/Texts.h"

#include "evidence-window/Utf16.h"

namespace {

// Lookups go by position; `id` is there for inOrder to compare with that position.
struct TextEntry {
  TextId id;
  const char16_t* chinese;
  const char16_t* english;
};

// In the order of TextId.
constexpr TextEntry texts[] = {
    {TextId::caption, u"Retuscan 证据 — 图片编辑迹象一览", u"Retuscan Evidence — signs of editing, file by file"},
    {TextId::openFiles, u"打开文件…", u"Open files…"},
    {TextId::openFolder, u"打开文件夹…", u"Open folder…"},
    {TextId::stop, u"停止", u"Stop"},
    {TextId::exportCsv, u"导出 CSV…", u"Export CSV…"},
    {TextId::exportJsonl, u"导出 JSONL…", u"Export JSONL…"},
    {TextId::columnFile, u"文件", u"File"},
    {TextId::columnAnswer, u"是否编辑", u"Edited"},
    {TextId::columnSavedBy, u"保存者", u"Saved by"},
    {TextId::columnWhy, u"理由", u"Why"},
    {TextId::answerYes, u"是", u"yes"},
    {TextId::answerResaved, u"重新保存过", u"re-saved"},
    {TextId::answerNoSign, u"没有发现迹象", u"no sign"},
    {TextId::answerSeparator, u"；", u"; "},
    {TextId::countWalking, u"正在查找文件：{1}", u"Finding files: {1}"},
    {TextId::countScanning, u"已读 {1} / {2}", u"Read {1} of {2}"},
    {TextId::countDone, u"完成：{1} 个文件", u"Done: {1} files"},
    {TextId::countStopped, u"已停止：读了 {1} / {2}", u"Stopped: read {1} of {2}"},
    {TextId::emptyList, u"把图片或文件夹拖到这里", u"Drop pictures or folders here"},
    {TextId::detailFile, u"文件：", u"File: "},
    {TextId::detailAnswer, u"是否编辑：", u"Edited: "},
    {TextId::detailSavedBy, u"保存者：", u"Saved by: "},
    {TextId::detailWhy, u"理由：", u"Why: "},
    {TextId::detailEvidence, u"证据：", u"Evidence:"},
    {TextId::detailNoEvidence, u"（无）", u"(none)"},
    {TextId::detailKind, u"类别", u"kind"},
    {TextId::detailProgram, u"程序", u"program"},
    {TextId::detailDetail, u"细节", u"detail"},
    {TextId::detailQuality, u"质量", u"quality"},
    {TextId::detailTime, u"时间", u"time"},
    {TextId::detailHistory, u"历史记录：", u"History:"},
    {TextId::detailNoHistory, u"（无）", u"(none)"},
    {TextId::detailHistoryError, u"历史记录读不出：", u"History not read: "},
    {TextId::filterPictures, u"图片", u"Pictures"},
    {TextId::filterAll, u"所有文件", u"All files"},
    {TextId::filterCsv, u"CSV 表格", u"CSV table"},
    {TextId::filterJsonl, u"JSON 行", u"JSON lines"},
    {TextId::chooseFolder, u"选择要查看的文件夹", u"Choose the folder to look through"},
    {TextId::exportFailed, u"无法写入文件", u"Could not write the file"},
};
// The array takes its size from its entries, so leaving out the last one would still pass inOrder;
// this count catches it.
static_assert(sizeof texts / sizeof texts[0] == static_cast<size_t>(TextId::count_), "a text for every id");

// Checks that entry i carries id i. Two swapped entries would keep the count right and yet show
// each other's text.
constexpr bool inOrder() {
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
    if (static_cast<size_t>(texts[i].id) != i) return false;
  return true;
}
static_assert(inOrder(), "the table in the order of TextId");

constexpr unsigned short chineseLanguage = 0x04;  // LANG_CHINESE, the primary language of every variant

void line(std::u16string& out, std::u16string_view text) {
  out += text;
  out += u"\r\n";
}

}  // namespace

// The low ten bits of a language identifier are its primary language: 0x0804 and 0x0404 both mask
// to 0x04 and give Chinese, 0x0409 masks to 0x09 and gives English.
Language languageOfInterface(unsigned short languageId) {
  return (languageId & 0x3FF) == chineseLanguage ? Language::chinese : Language::english;
}

// `id` must be a real text: count_ would index one past the end of the table.
std::u16string_view text(TextId id, Language language) {
  const TextEntry& entry = texts[static_cast<size_t>(id)];
  return language == Language::chinese ? entry.chinese : entry.english;
}

// Fills {1} first and then {2}, each at its first occurrence. With "3" and "10", "Read {1} of {2}"
// becomes "Read 3 of 10". A mark that the text lacks is passed over, so countDone needs no
// `second`. The search for {2} runs over the text with `first` already in it.
std::u16string filledText(TextId id, Language language, std::u16string_view first, std::u16string_view second) {
  std::u16string out(text(id, language));
  for (const auto& [mark, with] : {std::pair{std::u16string_view(u"{1}"), first}, std::pair{std::u16string_view(u"{2}"), second}}) {
    const size_t at = out.find(mark);
    if (at != std::u16string::npos) out.replace(at, mark.size(), with);
  }
  return out;
}

std::u16string answerText(const EvidenceRow& row, Language language) {
  // Status "unreadable" with a reason gives "unreadable: " and the reason; without a reason the
  // status stands alone.
  if (!row.read()) return utf16FromUtf8(row.reason.empty() ? row.status : row.status + ": " + row.reason);
  std::u16string answer(text(row.edited == "yes"        ? TextId::answerYes
                             : row.edited == "re-saved" ? TextId::answerResaved
                                                        : TextId::answerNoSign,
                             language));
  // A file read whole whose metadata (or JPEG, or PNG) was not: the answer stands on less, and says
  // what stopped that read, in the scanner's words.
  for (const EvidencePiece& piece : row.pieces)
    if (piece.program.empty() && piece.detail.find(" not read whole: ") != std::string::npos)
      answer += std::u16string(text(TextId::answerSeparator, language)) + utf16FromUtf8(piece.detail);
  return answer;
}

// The four summary lines appear even when their value is empty, leaving just the label; the fields
// of a piece or step are dropped when empty.
std::u16string detailsText(const EvidenceRow& row, Language language) {
  const auto says = [&](TextId id) { return std::u16string(text(id, language)); };
  std::u16string out;
  line(out, says(TextId::detailFile) + utf16FromUtf8(row.path));
  line(out, says(TextId::detailAnswer) + answerText(row, language));
  line(out, says(TextId::detailSavedBy) + utf16FromUtf8(row.savedBy));
  line(out, says(TextId::detailWhy) + utf16FromUtf8(row.why));
  line(out, u"");
  line(out, says(TextId::detailEvidence));
  if (row.pieces.empty()) line(out, says(TextId::detailNoEvidence));
  for (size_t i = 0; i < row.pieces.size(); ++i) {
    const EvidencePiece& piece = row.pieces[i];
    // This local hides the function text() within the loop; `says`, defined outside it, still
    // calls the function.
    std::u16string text = utf16FromUtf8(std::to_string(i + 1)) + u". ";
    // Adds a label and its value, or nothing for an empty value, so a piece with just a kind and a
    // detail reads "1. kind …; detail …". `first` suppresses the separator after the number.
    const auto field = [&](TextId name, const std::string& value, bool first = false) {
      if (value.empty()) return;
      if (!first) text += u"; ";
      text += says(name) + u" " + utf16FromUtf8(value);
    };
    field(TextId::detailKind, piece.kind, true);
    field(TextId::detailProgram, piece.program);
    field(TextId::detailDetail, piece.detail);
    field(TextId::detailQuality, piece.quality);
    field(TextId::detailTime, piece.when);
    line(out, text);
  }
  line(out, u"");
  line(out, says(TextId::detailHistory));
  // "(none)" is said only when there was no error either: a history that could not be read is not
  // an empty one.
  if (row.history.empty() && row.historyError.empty()) line(out, says(TextId::detailNoHistory));
  for (size_t i = 0; i < row.history.size(); ++i) {
    const HistoryStep& step = row.history[i];
    // Steps have no labels to translate, so the line is put together in UTF-8 and converted once.
    std::string text = std::to_string(i + 1) + ". " + step.action;
    for (const std::string* part : {&step.when, &step.agent, &step.changed})
      if (!part->empty()) text += "; " + *part;
    line(out, utf16FromUtf8(text));
  }
  // Steps and an error can both be present; the error then follows the steps.
  if (!row.historyError.empty()) line(out, says(TextId::detailHistoryError) + utf16FromUtf8(row.historyError));
  return out;
}
