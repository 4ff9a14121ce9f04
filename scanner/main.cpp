// retuscan-scan: the window's verdict for every file under the given paths, in one run.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/scan/OrderedScan.h"
#include "scanner/Limits.h"
#include "scanner/output/Output.h"
#include "scanner/output/Progress.h"
#include "scanner/scan/DeepScan.h"
#include "scanner/evidence/CoefficientHistograms.h"
#include "scanner/scan/MetadataHelperLoop.h"
#include "scanner/scan/MetadataHelpers.h"
#include "scanner/walk/DoneRows.h"
#include "scanner/walk/PathList.h"
#include "scanner/walk/Shards.h"
#include "scanner/metadata/History.h"
#include "scanner/platform/Console.h"
#include "scanner/platform/Processors.h"
#include "scanner/platform/StopSignals.h"
#include "values/Memory.h"
#include "Version.h"
#include "HelpTexts.h"

namespace {

constexpr int everyFileRead = 0, someFileNotRead = 1, usageError = 2, outOfMemory = 3;

const char* const jobsWanted = "-j needs a number of threads from 1 to 1024";
const char* const secondsWanted = "--time-limit needs a number of seconds from 1 to 86400";
const char* const memoryWanted = "--memory-limit needs a number of MiB from 64 to 1048576";

int usage(const std::string& problem) {
  writeText(stderr, "retuscan-scan: " + problem + "\n(retuscan-scan --help lists the options)\n");
  return usageError;
}

// A whole number from `least` to `most`, written in decimal digits only.
bool parseCount(const std::string& text, int64_t least, int64_t most, int64_t& count) {
  // At most eighteen digits, so that no number is too large to convert.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t value = std::stoll(text);
  if (value < least || value > most) return false;
  count = value;
  return true;
}

// Each path named on the command line, then each path of the list (--files-from), walked in turn; the
// walk stops where `visit` answers false. False, with the reason, where the list could not be read.
bool walkInputs(const std::vector<std::string>& paths, const std::string& listPath, bool nulSeparated,
                const std::function<bool(WalkItem&&)>& visit, std::string& reason) {
  bool goOn = true;
  const auto visitOn = [&](WalkItem&& item) { return goOn = visit(std::move(item)); };
  for (const std::string& path : paths) {
    walkPaths({nativePath(path)}, visitOn);
    if (!goOn) return true;
  }
  if (listPath.empty()) return true;
  ListInput list;
  // A list is the walk's items, as --list-only gives them: a link in it stays a link.
  const bool read = list.open(listPath, reason) && readPathList(list, nulSeparated, [&](NativePath&& path) {
    walkPaths({std::move(path)}, visitOn, NamedLink::keep);
    return goOn;
  }, reason);
  if (!read) reason = listPath + ": " + reason;
  return read;
}

// Through the console's own text, as the usage errors are: the reason holds the list's path.
void sayListUnread(const std::string& reason) {
  writeText(stderr, "retuscan-scan: could not read the list " + reason + "\n");
}

// --list-only: the walk's paths, each as its bytes and a separator, and none of them read.
int listPaths(const std::vector<std::string>& paths, const std::string& listPath, bool nulSeparated,
              const std::function<bool(WalkItem&)>& inThisPart) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::string reason;
  const bool listed = walkInputs(paths, listPath, nulSeparated, [&](WalkItem&& item) {
    if (stopStatus() != 0) return false;
    if (!inThisPart(item)) return true;
    std::string line = pathBytes(item.path);
    line += separator;
    std::fwrite(line.data(), 1, line.size(), stdout);
    return true;
  }, reason);
  std::fflush(stdout);
  if (stopStatus() != 0) return stopStatus();
  if (!listed) {
    sayListUnread(reason);
    return someFileNotRead;
  }
  return std::ferror(stdout) ? someFileNotRead : everyFileRead;
}

void endOnExhaustedMemory(size_t) {
  std::fputs("retuscan-scan: out of memory\n", stderr);
  std::_Exit(outOfMemory);
}

}  // namespace

static int run(int argc, char** argv) {
  prepareStandardStreams();
  setOutOfMemoryHandler(endOnExhaustedMemory);
  catchStopSignals();

  // The help and the errors are the scanner's own: CLI11's would name types and ranges, and on
  // Windows it would take a path that starts with "/" for an option.
  CLI::App app;
  app.name("retuscan-scan");
  app.set_help_flag();
  app.allow_windows_style_options(false);
  app.allow_extras();
  app.set_version_flag("--version", "retuscan-scan " RETUSCAN_VERSION_TEXT);
  std::vector<std::string> paths;
  std::string format = "table", jobsText, listPath, shardText, secondsText, memoryText, helperShare, helperMemory;
  std::vector<std::string> donePaths;
  bool help = false, helpFields = false, nulSeparated = false, listOnly = false;
  app.add_option("PATH", paths);
  app.add_option("--format", format);
  const CLI::Option* listOption = app.add_option("--files-from", listPath);
  app.add_flag("-0,--null", nulSeparated);
  app.add_flag("--list-only", listOnly);
  const CLI::Option* shardOption = app.add_option("--shard", shardText);
  app.add_option("--skip-done", donePaths)->allow_extra_args(false);
  const CLI::Option* jobsOption = app.add_option("-j,--jobs", jobsText);
  app.add_flag("-h,--help", help);
  app.add_flag("--help-fields", helpFields);
  const CLI::Option* secondsOption = app.add_option("--time-limit", secondsText);
  const CLI::Option* memoryOption = app.add_option("--memory-limit", memoryText);
  // A metadata helper's own, which the run gives it: not for the user, so not in the help.
  const CLI::Option* helperOption = app.add_option("--metadata-helper", helperShare);
  app.add_option("--helper-memory", helperMemory);
  bool holdReplies = false;
  app.add_flag("--hold-replies", holdReplies);
  Columns columns;
#ifdef RETUSCAN_HISTORY
  app.add_flag("--history", columns.history);
  app.add_flag("--evidence", columns.evidence);
  app.add_flag("--content", columns.content);
#endif
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 begins the message with the option's long name, and says "missing" where it lacks a value.
    const std::string what = e.what(), option = what.substr(0, what.find(':'));
    if (what.find("missing") == std::string::npos) return usage(option + " is given more than once");
    return usage(option == "--jobs" ? jobsWanted : option + " needs a value");
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }
  columns.evidence = columns.evidence || columns.content;
  if (help || helpFields) {
    writeText(stdout, help ? usageText : fieldsText);
    return everyFileRead;
  }
  // What CLI11 leaves is the unknown options, and each "--" that it honoured.
  for (const std::string& left : app.remaining())
    if (left != "--") return usage("there is no option '" + left + "'");
  if (listOption->count() > 0 && listPath.empty()) return usage("--files-from needs a list's path, or - for standard input");
  const Format chosen = format == "tsv"     ? Format::tsv
                        : format == "csv"   ? Format::csv
                        : format == "jsonl" ? Format::jsonl
                                            : Format::table;
#ifdef RETUSCAN_HISTORY
  int64_t heldAtMost = 0, helperLimit = 0;
  if (helperOption->count() > 0) {
    if (!parseCount(helperShare, 1, INT64_MAX, heldAtMost) || !parseCount(helperMemory, 1, INT64_MAX, helperLimit))
      return usageError;
    return serveMetadataRequests(chosen, columns, heldAtMost, helperLimit, holdReplies);
  }
#endif
  if (paths.empty() && listPath.empty()) return usage("name the files or folders to scan, or --files-from a list of them");
  if (format != "table" && format != "tsv" && format != "csv" && format != "jsonl")
    return usage("--format is table, tsv, csv or jsonl, not '" + format + "'");
  int64_t jobs = processorsAvailable();
  if (jobsOption->count() > 0 && !parseCount(jobsText, 1, 1024, jobs))
    return usage(std::string(jobsWanted) + ", not '" + jobsText + "'");
  HelperLimits limits;
  int64_t seconds = limits.seconds, memory = limits.memory >> 20;
  if (secondsOption->count() > 0 && !parseCount(secondsText, 1, 86400, seconds))
    return usage(std::string(secondsWanted) + ", not '" + secondsText + "'");
  if (memoryOption->count() > 0 && !parseCount(memoryText, 64, 1 << 20, memory))
    return usage(std::string(memoryWanted) + ", not '" + memoryText + "'");
  limits.seconds = static_cast<int>(seconds);
  // A JPEG's coefficients, which --content has libjpeg hold, come beside what its metadata takes.
  const int64_t coefficients = columns.content ? Limits::coefficientMemoryBytes : 0;
  limits.largeMemory += (memory << 20) + coefficients - limits.memory;
  limits.memory = (memory << 20) + coefficients;

  std::optional<Shard> shard;
  if (shardOption->count() > 0) {
    std::string reason;
    if (!parseShard(shardText, shard.emplace(), reason)) return usage(reason);
  }
  // Each item gets its place in the whole walk, also where this run scans only a part of it.
  uint64_t walked = 0;
  const auto inThisPart = [&](WalkItem& item) {
    item.index = walked++;
    return !shard || inShard(pathBytes(item.path), *shard);
  };
  if (listOnly) return listPaths(paths, listPath, nulSeparated, inThisPart);

  const bool deep = columns.history || columns.evidence;
  DoneRows done(columns);
  for (const std::string& path : donePaths) {
    std::string reason;
    if (!done.add(path, reason)) return usage("could not read the rows to skip: " + reason);
  }
  std::unique_ptr<RowWriter> writer = makeRowWriter(chosen, stdout, columns);
  // On a terminal the rows themselves show the progress; a second line would tear them.
  Progress progress(isTerminal(stderr) && !isTerminal(stdout));
  bool allRead = true;

  writer->write(writer->headerText());
  {
    const auto stopRequested = [] { return stopStatus() != 0; };
    const auto emit = [&](const WalkItem& item) {
      if (item.done) return;
      const ReadStatus status = item.verdict.status;
      // An empty file was read whole as much as any other: its row says that it is empty.
      if (status != ReadStatus::read && status != ReadStatus::empty && status != ReadStatus::link) allRead = false;
      progress.count(item.verdict.size);
      writer->write(item.needsScan ? item.row : writer->rowText(item));
    };
#ifdef RETUSCAN_HISTORY
    // The metadata's readers run in helper processes; the verdict's own code runs here.
    std::vector<std::string> helperArguments{"--format", format};
    if (columns.history) helperArguments.push_back("--history");
    if (columns.evidence) helperArguments.push_back("--evidence");
    if (columns.content) helperArguments.push_back("--content");
    std::optional<MetadataHelpers> helpers;
    if (deep)
      helpers.emplace(helperArguments, limits, HelperProcessors{static_cast<unsigned>(jobs), processorsAvailable()},
                      stopRequested);
#endif
    // Each row is made on the worker (or the helper) that scanned its file, and only written here,
    // in order.
    const auto isDone = [&done](WalkItem& item) {
      if (!item.done && !done.empty()) item.done = done.isDone(jsonPathText(item.path), item.path);
      return item.done;
    };
    OrderedScan::Scan scanning = [&](WalkItem& item, const std::vector<WalkItem*>& ahead) {
      if (isDone(item)) return;
#ifdef RETUSCAN_HISTORY
      if (deep) {
        HelperReply reply;
        std::string stopped;
        thread_local std::vector<WalkItem*> notDone;
        notDone.clear();
        for (WalkItem* next : ahead)
          if (!isDone(*next)) notDone.push_back(next);
        if (helpers->scan(item, notDone, reply, stopped)) {
          item.verdict.status = reply.status;
          item.verdict.size = reply.size;
          item.row = std::move(reply.row);
          return;
        }
        scanWithoutMetadata(item, columns, stopped);
      } else
#endif
        item.verdict = scanFile(item.path);
      item.row = writer->rowText(item);
    };
    // A helper has the next files' requests to hand, and may reply to several at a time.
    const size_t lookahead = deep ? 3 : 0;
    OrderedScan scan(static_cast<unsigned>(jobs), 64 * static_cast<size_t>(jobs), emit, stopRequested, scanning,
                     lookahead);
    std::string reason;
    const bool listed = walkInputs(paths, listPath, nulSeparated, [&](WalkItem&& item) {
      if (stopRequested()) return false;
      if (!inThisPart(item)) return true;
      if (!item.needsScan) item.metadata.error = "not read";
      scan.submit(std::move(item));
      return true;
    }, reason);
    scan.finish();
    if (!listed) {
      sayListUnread(reason);
      allRead = false;
    }
  }
  progress.finish();
  std::fflush(stdout);
  if (stopStatus() != 0) return stopStatus();
  if (std::ferror(stdout)) {
    std::fputs("retuscan-scan: could not write the output\n", stderr);
    return someFileNotRead;
  }
  return allRead ? everyFileRead : someFileNotRead;
}

// The arguments reach run() as bytes: as given on POSIX, in pathBytes' form on Windows, so that
// any path the system can name arrives whole.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> bytes;
  bool pathsOnly = false;
  for (int i = 0; i < argc; ++i) {
    std::string argument = pathBytes(argv[i]);
    // Windows programs answer /? with their help; no Windows name is "?", so it names no file.
    if (i > 0 && !pathsOnly) {
      if (argument == "/?") argument = "--help";
      pathsOnly = argument == "--";
    }
    bytes.push_back(std::move(argument));
  }
  std::vector<char*> arguments;
  for (std::string& argument : bytes) arguments.push_back(&argument[0]);
  arguments.push_back(nullptr);
  return run(argc, arguments.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
