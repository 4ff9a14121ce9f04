// The list as a CSV file: UTF-8 with a byte-order mark, so that Excel in a Chinese Windows reads it
// as UTF-8 and not as GBK, and RFC 4180's quoting and CR LF rows.
#pragma once
#include <string>
#include <vector>

#include "evidence-window/EvidenceRow.h"
#include "evidence-window/Texts.h"

// The header of the list's four columns in the language, then a row per file with the cells that
// the list shows.
std::string csvText(const std::vector<const EvidenceRow*>& rows, Language language);
// The rows as `retuscan-scan --evidence --format jsonl` gives them.
std::string jsonlText(const std::vector<const EvidenceRow*>& rows);
