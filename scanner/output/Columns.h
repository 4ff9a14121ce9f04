#pragma once
// What a row shows beyond the verdict, by the run's options: read by the output's forms, the rows
// already done and the helpers alike.
#include <cstddef>

struct Columns {
  bool history = false;
  bool evidence = false;
  bool content = false;  // with evidence: the piece of kind content, and its column in the table and TSV
  size_t width = 0;      // the table's: 0 for its full form, else the columns of the terminal it fits
};
