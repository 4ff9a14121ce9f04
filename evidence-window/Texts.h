// Every text the evidence window shows, in Chinese and in English, in one table (Texts.cpp).
#pragma once
#include <string>
#include <string_view>

#include "evidence-window/EvidenceRow.h"

enum class Language { chinese, english };

enum class TextId {
  caption,
  openFiles,
  openFolder,
  stop,
  exportCsv,
  exportJsonl,
  columnFile,
  columnAnswer,
  columnSavedBy,
  columnWhy,
  answerYes,
  answerResaved,
  answerNoSign,
  answerSeparator,  // before what stopped a read, after the answer
  countWalking,   // {1}: the files found so far
  countScanning,  // {1} of {2}
  countDone,      // {1}
  countStopped,   // {1} of {2}
  emptyList,
  detailFile,
  detailAnswer,
  detailSavedBy,
  detailWhy,
  detailEvidence,
  detailNoEvidence,
  detailKind,
  detailProgram,
  detailDetail,
  detailQuality,
  detailTime,
  detailHistory,
  detailNoHistory,
  detailHistoryError,
  filterPictures,
  filterAll,
  filterCsv,
  filterJsonl,
  chooseFolder,
  exportFailed,
  count_  // not a text: the number of texts
};

// Chinese where the user's interface language is Chinese (any of its variants), else English.
Language languageOfInterface(unsigned short languageId);

std::u16string_view text(TextId id, Language language);
// The text with {1} and {2} replaced.
std::u16string filledText(TextId id, Language language, std::u16string_view first, std::u16string_view second = {});

// The row's answer column: its `edited` in the language's words, or, for a file that was not read
// to its end, what stopped the read in the scanner's words.
std::u16string answerText(const EvidenceRow& row, Language language);
// Every piece of the row's evidence and its history's events, one after another, CR LF between
// lines as an edit control wants them.
std::u16string detailsText(const EvidenceRow& row, Language language);
