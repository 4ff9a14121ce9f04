#include "PictureSources.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Every folder whose files a test drops on the box or hands to the decoders, or that the program
// shows itself. The fuzzers' seeds are left out: they are the fuzzers' to change.
const char* const fixtureFolders[] = {
    "tests/picture/fixtures",
    "tests/win/fixtures",
    "tests/scanner/evidence/fixtures",
    "assets",
};

std::vector<std::string> filesUnder(const fs::path& root, const fs::path& folder) {
  std::vector<std::string> paths;
  std::error_code absent;
  for (fs::recursive_directory_iterator entry(root / folder, absent), end; !absent && entry != end;
       entry.increment(absent))
    if (entry->is_regular_file()) paths.push_back(fs::relative(entry->path(), root).generic_string());
  return paths;
}

// The first column of a table with a header line.
std::vector<std::string> firstColumn(const fs::path& table) {
  std::ifstream list(table);
  std::vector<std::string> names;
  std::string line;
  std::getline(list, line);
  while (std::getline(list, line))
    if (!line.empty()) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

}  // namespace

fs::path fileOf(const PictureFolders& folders, const std::string& source, const std::string& path) {
  if (source == "real") return folders.realPictures / path;
  if (source == "generated") return folders.generated / path;
  return folders.projectRoot / path;
}

std::vector<std::string> pathsOf(const PictureFolders& folders, const std::string& source) {
  std::vector<std::string> paths;
  if (source == "fixture") {
    for (const char* folder : fixtureFolders) {
      const std::vector<std::string> files = filesUnder(folders.projectRoot, folder);
      paths.insert(paths.end(), files.begin(), files.end());
    }
  } else if (source == "real") {
    paths = firstColumn(folders.projectRoot / "tests/e2e/real_pictures.tsv");
  } else if (source == "generated") {
    paths = filesUnder(folders.generated, ".");
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::set<std::string> meantToBeRefused(const PictureFolders& folders) {
  const std::vector<std::string> paths = firstColumn(folders.tables / "meant_to_be_refused.tsv");
  return std::set<std::string>(paths.begin(), paths.end());
}
