#pragma once
// The cells' texts that the table and the separated forms share, so that a value reads the same in both.
#include <string>
#include <string_view>
#include <vector>

#include "scanner/scan/Row.h"

// The longest start of `utf8` that takes at most `width` columns: its length in bytes and its columns.
struct Fitting {
  size_t bytes, columns;
};
Fitting startWithin(std::string_view utf8, size_t width);

// One of the window's two labels, escaped, or nothing where the window shows no trace.
std::string valueText(const ScanRow& item, const std::string& gbk);
// What the picture's coefficients show of its compressions (--content), on one line; empty where the
// file gave no such piece.
std::string contentText(const std::vector<Evidence>& evidence);
// A link is not read, so it has no verdict to show.
bool hasVerdict(const Verdict& v);
// The summary's cells in the order the table and TSV give them: saved by, device, edited, why.
std::vector<std::string> summaryCells(const EvidenceSummary& summary);
