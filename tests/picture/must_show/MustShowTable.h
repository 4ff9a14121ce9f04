// The must-show table (must_show.tsv): one row for each picture that must show, and how. Columns,
// tab-separated, after a header line:
//   source   fixture (path from the project's root), real (name in the fetched real pictures) or
//            generated (name of a picture that make_generated.sh writes at test time)
//   path     the file, as its source names it
//   animate  off, on, or both (the same either way): the drops that the row holds for
//   shows, kind, width, height, plays   as ShownPicture has them
//   note     why the picture is there, when its name does not say; may be empty
#pragma once
#include <string>
#include <vector>

#include "ShownPicture.h"
#include "values/ByteSet.h"

struct MustShowRow {
  std::string source, path, animate;
  ShownPicture shown;
  std::string note{};
  int line = 0;  // in the table file; 0 for a row made from a decode
};

// The header line, without its end of line.
extern const char* const mustShowHeader;

// The table's rows; `error` says what is wrong with the file when the answer is empty.
std::vector<MustShowRow> readMustShowTable(const std::string& path, std::string& error);
// One line of the table, without its end of line.
std::string formatMustShowRow(const MustShowRow& row);
// Whether the row holds for the drop with `animate` set or not.
bool holdsForAnimate(const MustShowRow& row, bool animate);

// The rows of what `bytes` shows today: one of animate "both" when both drops show the same, else
// one for each drop that shows; none when neither does.
std::vector<MustShowRow> rowsOfWhatShows(const std::string& source, const std::string& path, BytesRef bytes);
