#pragma once
// The command line as the run's options, every value checked by the scanner's own rules and every
// problem worded by it, so that no message depends on the parsing library's own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/output/Output.h"
#include "scanner/walk/Shards.h"

struct Options {
  std::vector<std::string> paths;
  std::string formatName = "table";
  Format format = Format::table;
  std::string listPath;  // --files-from, empty where there is none
  bool nulSeparated = false;
  bool listOnly = false;
  bool noRecursion = false;  // a named folder is an item of its own, not walked
  std::optional<Shard> shard;
  std::vector<std::string> donePaths;  // --skip-done, each given
  int64_t jobs = 1;
  int64_t seconds = 0;    // --time-limit
  int64_t memoryMiB = 0;  // --memory-limit
  Columns columns;
  // A metadata helper's, which the run gives it: not for the user, so not in the help.
  bool helper = false;
  int64_t heldAtMost = 0, helperMemory = 0;
};

// The options of `argv`, or the exit status where the command line ends the run by itself: the help,
// the version, a usage error (said on standard error).
std::optional<int> readOptions(int argc, char** argv, Options& options);

// A usage error said as the parser says its own: on standard error, with where the help is.
void usageProblem(const std::string& problem);

constexpr int everyFileRead = 0, someFileNotRead = 1, usageError = 2, outOfMemory = 3;
