#pragma once
// One file's row as the scan fills it: the walk's entry, then what its metadata and evidence show,
// and the row's text, made on the thread that scanned the file and written later, in the walk's
// order, by another.
#include <string>
#include <utility>
#include <vector>

#include "scanner/evidence/Evidence.h"
#include "scanner/metadata/History.h"
#include "scanner/walk/Walk.h"

struct ScanRow : WalkEntry {
  ScanRow() = default;
  explicit ScanRow(WalkEntry&& entry) : WalkEntry(std::move(entry)) {}

  FileMetadata metadata;           // read only when asked for
  std::vector<Evidence> evidence;  // likewise
  std::string row;                 // the row's text, where it was made beside the scan
  bool done = false;               // an earlier run read it, unchanged since: no row
};
