#pragma once
// One file's verdict together with its metadata and evidence, from one opening of the file; a file
// that the metadata reader takes whole is read once for both.
#include "scanner/Output.h"
#include "scanner/Walk.h"

void scanDeeply(WalkItem& item, Columns columns);
