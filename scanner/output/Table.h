#pragma once
// The table, the form for people. Its full form, for a file or a pipe, has every column of the mode
// at a fixed width, so that scripts that cut columns by position keep working. Its fitted form, for a
// terminal of Columns::width columns, leaves out what the mode says elsewhere, narrows the columns to
// the width and writes the path whole, last, or on a line of its own where it does not fit there.
// Rows are written as their files are scanned, before the next ones are known, so each form's
// columns follow from the mode alone, never from the values of the rows.
#include <cstdio>
#include <memory>
#include <string>

#include "scanner/output/Output.h"

std::unique_ptr<RowWriter> makeTableWriter(std::FILE* out, Columns columns);

// At most `width` columns of `text`: where it is wider, its start cut at the last break between
// words or parts within the last third of the width, else within a word, and "…" after it.
std::string cutToWidth(const std::string& text, size_t width);
