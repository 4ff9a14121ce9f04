// One file's row as the evidence window shows it, read from the row that the scanner's metadata
// helper made of the file (JSONL, with the history and the evidence).
#pragma once
#include <string>
#include <vector>

struct EvidencePiece {
  std::string kind, program, detail, role, quality, when;  // empty where the row gives none
};

struct HistoryStep {
  std::string action, when, agent, changed;
};

struct EvidenceRow {
  std::string path, status, reason;
  std::string edited;  // the scanner's word: "yes", "re-saved" or "no sign"
  std::string savedBy, why, historyError;
  std::vector<EvidencePiece> pieces;
  std::vector<HistoryStep> history;
  // The row as `retuscan-scan --evidence --format jsonl` writes it, its line feed included.
  std::string exportLine;

  // Whether the file was read to its end, so that `edited` is the answer; otherwise the answer is
  // what stopped the read.
  bool read() const { return status == "read" || status == "empty"; }
};

// False where `line` is not one JSON object (a row is never so: the helper's rows come from the
// scanner's own writer).
bool parseEvidenceRow(const std::string& line, EvidenceRow& row);
