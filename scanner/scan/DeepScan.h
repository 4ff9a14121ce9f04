#pragma once
// One file's verdict together with its metadata and evidence, from one opening of the file; a file
// that the metadata reader takes whole is read once for both.
#include <string>
#include <vector>

#include "scanner/output/Columns.h"
#include "scanner/scan/MetadataHelpers.h"
#include "scanner/scan/Row.h"

// False, with nothing read but the file's size, where the file is larger than `heldAtMost`: the
// memory that reading it would take is another process's share (MetadataHelpers.h).
bool scanDeeply(ScanRow& item, Columns columns, int64_t heldAtMost);

// The verdict alone, where the metadata reader stopped before it could give the file's row: `why`
// becomes the metadata's error, and so an evidence piece.
void scanWithoutMetadata(ScanRow& item, Columns columns, const std::string& why);

// The item's row as a helper made it (true), else its verdict alone with what stopped the helper
// (false: the row's text is then still to be made). `ahead` as MetadataHelpers::scan takes it.
bool scanThroughHelpers(MetadataHelpers& helpers, ScanRow& item, const std::vector<ScanRow*>& ahead, Columns columns);
