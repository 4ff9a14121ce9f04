// must-show-rows: the rows of the must-show table for what shows today, every source's files
// decoded as a drop decodes them, printed under the table's header. The table itself is changed
// only by scripts/add-must-show-rows.py, which adds what it lacks of these.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "MustShowTable.h"
#include "PictureSources.h"

int main() {
  const PictureFolders folders{RETUSCAN_PROJECT_ROOT, RETUSCAN_REAL_PICTURES, RETUSCAN_GENERATED_PICTURES,
                               RETUSCAN_MUST_SHOW_TABLES};
  const std::set<std::string> refused = meantToBeRefused(folders);
  std::puts(mustShowHeader);
  for (const char* source : {"fixture", "real", "generated"}) {
    for (const std::string& path : pathsOf(folders, source)) {
      if (source == std::string("fixture") && refused.count(path)) continue;
      std::ifstream file(fileOf(folders, source, path), std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "must-show-rows: %s %s is not there\n", source, path.c_str());
        continue;
      }
      const std::string bytes((std::istreambuf_iterator<char>(file)), {});
      if (bytes.size() > INT32_MAX) continue;  // beyond what a drop holds
      for (const MustShowRow& row : rowsOfWhatShows(source, path, BytesRef(bytes.data(), static_cast<int32_t>(bytes.size()))))
        std::puts(formatMustShowRow(row).c_str());
    }
  }
  return 0;
}
