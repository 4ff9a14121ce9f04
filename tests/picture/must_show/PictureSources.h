// Where the pictures of the must-show table are, and which files each of its sources holds today.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct PictureFolders {
  std::filesystem::path projectRoot;
  std::filesystem::path realPictures;  // what scripts/fetch-real-pictures.sh fetched
  std::filesystem::path generated;     // what make_generated.sh wrote
  std::filesystem::path tables;        // must_show.tsv and meant_to_be_refused.tsv
};

// The file that a row's source and path name.
std::filesystem::path fileOf(const PictureFolders& folders, const std::string& source, const std::string& path);

// Every path that `source` names today, sorted: for "fixture" each file under the folders of the
// tests' and the program's own pictures, from the project's root; for "real" each name that
// tests/e2e/real_pictures.tsv lists, fetched or not; for "generated" each file in the folder
// of what make_generated.sh wrote.
std::vector<std::string> pathsOf(const PictureFolders& folders, const std::string& source);

// The fixtures that meant_to_be_refused.tsv lists: they decode today, though the refusal tests of
// their decoder expect no picture of them, so they are no pictures that must show.
std::set<std::string> meantToBeRefused(const PictureFolders& folders);
