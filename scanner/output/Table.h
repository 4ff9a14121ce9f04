#pragma once
// The table, the form for people: fixed columns, values cut to them, the path last.
#include <cstdio>
#include <memory>

#include "scanner/output/Output.h"

std::unique_ptr<RowWriter> makeTableWriter(std::FILE* out, Columns columns);
