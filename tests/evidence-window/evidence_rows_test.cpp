/*
 * Follows one JSON line of evidence into a row and on to what is made from it: the kept export
 * line, the answer in either language, and the CSV and JSONL texts. Three of the tests parse the
 * same helper line, whose awkward path and stopped metadata read exercise the quoting and the
 * answer. The choice of language and the UTF-16 conversion are checked on their own, without a
 * row.
 */
#include <gtest/gtest.h>

#include <string>

#include "evidence-window/Csv.h"
#include "evidence-window/EvidenceRow.h"
#include "evidence-window/Texts.h"
#include "evidence-window/Utf16.h"

namespace {

// A row of the metadata helper (history and evidence), its path with a comma, a quote and a line
// break as a CSV cell must quote them.
const std::string helperRow =
    R"({"index":0,"path":"a,\"b\"\nc.png","path_escaped":false,"status":"read","reason":null,"size":3,)"
    R"("mtime":1,"trace":false,"position":null,"tool":null,"time":null,)"
    R"("history":[{"action":"saved","when":"2020","softwareAgent":"GIMP 2.10","changed":"/"}],"history_error":null,)"
    R"("evidence":[{"kind":"metadata","program":null,"detail":"metadata not read whole: the metadata reader stopped: stack overflow"},)"
    R"({"kind":"encoder","program":"IJG libjpeg","detail":"quantization tables: IJG quality 95","role":"encoder","quality":95}],)"
    R"("saved_by":"IJG libjpeg","saved_by_kind":"encoder","edited_by":[],"device":null,"edited":"re-saved","why":"w"})";

TEST(EvidenceRows, TheExportIsTheRowWithoutItsHistory) {
  EvidenceRow row;
  ASSERT_TRUE(parseEvidenceRow(helperRow, row));
  // The input with "history" and "history_error" cut out and a newline added; order and escapes
  // must otherwise match byte for byte.
  EXPECT_EQ(row.exportLine,
            R"({"index":0,"path":"a,\"b\"\nc.png","path_escaped":false,"status":"read","reason":null,"size":3,)"
            R"("mtime":1,"trace":false,"position":null,"tool":null,"time":null,)"
            R"("evidence":[{"kind":"metadata","program":null,"detail":"metadata not read whole: the metadata reader stopped: stack overflow"},)"
            R"({"kind":"encoder","program":"IJG libjpeg","detail":"quantization tables: IJG quality 95","role":"encoder","quality":95}],)"
            R"("saved_by":"IJG libjpeg","saved_by_kind":"encoder","edited_by":[],"device":null,"edited":"re-saved","why":"w"})"
            "\n");
  ASSERT_EQ(row.pieces.size(), 2u);
  // A number in the JSON, held as text in the row.
  EXPECT_EQ(row.pieces[1].quality, "95");
  ASSERT_EQ(row.history.size(), 1u);
  EXPECT_EQ(row.history[0].agent, "GIMP 2.10");
  // Valid JSON that is not an object is refused, as is an object cut short.
  EXPECT_FALSE(parseEvidenceRow("[1]", row));
  EXPECT_FALSE(parseEvidenceRow("{\"path\":", row));
}

TEST(EvidenceRows, TheAnswerIsTheEditedWordOrWhatStoppedTheRead) {
  EvidenceRow stopped;
  ASSERT_TRUE(parseEvidenceRow(helperRow, stopped));
  EvidenceRow unread;
  unread.status = "unreadable";
  unread.reason = "Permission denied";
  EvidenceRow yes;
  yes.status = "read";
  yes.edited = "yes";
  // A stopped read adds its detail, untranslated, after the edited word; an unreadable file gives
  // status and reason instead, even in Chinese.
  const struct {
    const EvidenceRow* row;
    Language language;
    std::u16string answer;
  } cases[] = {
      {&yes, Language::chinese, u"是"},
      {&yes, Language::english, u"yes"},
      {&stopped, Language::chinese, u"重新保存过；metadata not read whole: the metadata reader stopped: stack overflow"},
      {&unread, Language::chinese, u"unreadable: Permission denied"},
  };
  for (const auto& c : cases) EXPECT_EQ(answerText(*c.row, c.language), c.answer);
}

TEST(EvidenceRows, ChineseForEveryChineseInterfaceLanguageOnly) {
  // The low ten bits hold the primary language: 0x0804 and 0x0404 both give 0x04, while 0x0409
  // gives 0x09.
  EXPECT_EQ(languageOfInterface(0x0804), Language::chinese);  // simplified, PRC
  EXPECT_EQ(languageOfInterface(0x0404), Language::chinese);  // traditional, Taiwan
  EXPECT_EQ(languageOfInterface(0x0409), Language::english);
  EXPECT_EQ(languageOfInterface(0x0411), Language::english);  // Japanese
}

TEST(EvidenceRows, TheCsvHasAByteOrderMarkAndQuotesWhatACellNeeds) {
  EvidenceRow row;
  ASSERT_TRUE(parseEvidenceRow(helperRow, row));
  const std::string csv = csvText({&row}, Language::english);
  // The literal is split after the mark because the F of "File" would extend the hex escape.
  // Inside the quoted path the line break stays a bare \n, while records end in \r\n.
  EXPECT_EQ(csv, "\xEF\xBB\xBF" "File,Edited,Saved by,Why\r\n"
                 "\"a,\"\"b\"\"\nc.png\",re-saved; metadata not read whole: the metadata reader stopped: stack overflow,"
                 "IJG libjpeg,w\r\n");
  EXPECT_EQ(csvText({}, Language::chinese), "\xEF\xBB\xBF" "文件,是否编辑,保存者,理由\r\n");
  // Lines join without a separator, since each export line brings its own newline.
  EXPECT_EQ(jsonlText({&row, &row}), row.exportLine + row.exportLine);
}

TEST(EvidenceRows, Utf16RoundTripsBeyondTheBasicPlane) {
  // The emoji needs a surrogate pair in UTF-16.
  const std::string text = "图片 😀 a";
  EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(text)), text);
  // A byte that UTF-8 never uses becomes one U+FFFD, and the letter after it survives.
  EXPECT_EQ(utf16FromUtf8("\xFF" "a"), u"\xFFFD" "a");
}

}  // namespace
