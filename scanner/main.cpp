// retuscan-scan: the window's verdict for every file under the given paths, in one run.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/cli/Options.h"
#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/scan/OrderedScan.h"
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

namespace {

// Each path named on the command line, then each path of the list (--files-from), walked in turn, and
// each item of `part` visited with its place; the walk stops where `visit` answers false. False, with
// the reason, where the list could not be read. A line of another part that surely names no folder
// is passed over unwalked: with --no-recursion every line does, without looking at it.
bool walkInputs(const Options& options, PartOfWalk& part, const std::function<bool(WalkEntry&&)>& visit,
                std::string& reason) {
  const NamedFolder folders = options.noRecursion ? NamedFolder::item : NamedFolder::walk;
  bool goOn = true;
  const auto visitOn = [&](WalkEntry&& entry) { return !part.take(entry) || (goOn = visit(std::move(entry))); };
  for (const std::string& path : options.paths) {
    walkPaths({nativePath(path)}, visitOn, NamedLink::follow, folders);
    if (!goOn) return true;
  }
  if (options.listPath.empty()) return true;
  ListInput list;
  // A list is the walk's items, as --list-only gives them: a link in it stays a link.
  ListedKinds kinds;
  const std::optional<Shard>& shard = part.shard();
  // The lines are taken a block at a time, so that their parts are told four at a time, and before
  // the list is read again, so that none waits on a late list; the block's names keep their buffers
  // from one block to the next.
  std::vector<NativePath> block(256);
  size_t held = 0;
  std::vector<char> inPart;
  const auto walkBlock = [&] {
    if (shard) markInShard(block, held, *shard, inPart);
    for (size_t i = 0; i < held && goOn; ++i) {
      if (shard && !inPart[i] && (options.noRecursion || kinds.surelyNoFolder(block[i])))
        part.passOver();
      else
        walkPaths({std::move(block[i])}, visitOn, NamedLink::keep, folders);
    }
    held = 0;
  };
  const auto walkHeld = [&] {
    if (goOn) walkBlock();
    return goOn;
  };
  const bool read = list.open(options.listPath, reason) && readPathList(list, options.nulSeparated, [&](NativePath& path) {
    block[held++].swap(path);
    if (held == block.size()) walkBlock();
    return goOn;
  }, reason, walkHeld);
  walkHeld();
  if (!read) reason = options.listPath + ": " + reason;
  return read;
}

// Through the console's own text, as the usage errors are: the reason holds the list's path.
void sayListUnread(const std::string& reason) {
  writeText(stderr, "retuscan-scan: could not read the list " + reason + "\n");
}

// A reader that has gone (`| head`) wanted no more rows: the run ends as a whole one would. Any
// other failed write loses rows, which the status and the message say.
int afterFailedWrite(int error) {
  if (isClosedPipe(error)) return everyFileRead;
  writeText(stderr, std::string("retuscan-scan: could not write the output: ") + std::strerror(error) + "\n");
  return someFileNotRead;
}

// The status that the run ends with, once its rows are written.
int endOfRun(bool allRead, bool writeFailed, int writeError) {
  if (!writeFailed && std::fflush(stdout) != 0) {
    writeError = errno;
    writeFailed = true;
  }
  if (stopStatus() != 0) return stopStatus();
  if (writeFailed) return afterFailedWrite(writeError);
  return allRead ? everyFileRead : someFileNotRead;
}

// --list-only: the walk's paths, each as its bytes and a separator, and none of them read.
int listPaths(const Options& options, PartOfWalk& part) {
  const char separator = options.nulSeparated ? '\0' : '\n';
  std::string reason;
  bool writeFailed = false;
  int writeError = 0;
  const bool listed = walkInputs(options, part, [&](WalkEntry&& item) {
    if (stopStatus() != 0) return false;
    std::string line = pathBytes(item.path);
    line += separator;
    if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size()) return true;
    writeError = errno;
    writeFailed = true;
    return false;
  }, reason);
  if (!listed) sayListUnread(reason);
  return endOfRun(listed, writeFailed, writeError);
}

void endOnExhaustedMemory(size_t) {
  std::fputs("retuscan-scan: out of memory\n", stderr);
  std::_Exit(outOfMemory);
}

// What each helper may take: --time-limit and --memory-limit, and with --content the coefficients
// that libjpeg holds of a JPEG, beside what its metadata takes.
HelperLimits helperLimits(const Options& options) {
  HelperLimits limits;
  limits.seconds = static_cast<int>(options.seconds);
  const int64_t coefficients = options.columns.content ? Limits::coefficientMemoryBytes : 0;
  limits.largeMemory += (options.memoryMiB << 20) + coefficients - limits.memory;
  limits.memory = (options.memoryMiB << 20) + coefficients;
  return limits;
}

// The rows of earlier runs (--skip-done); false where one could not be read, which is said.
bool readDoneRows(const Options& options, DoneRows& done) {
  for (const std::string& path : options.donePaths) {
    std::string reason;
    if (!done.add(path, reason)) {
      usageProblem("could not read the rows to skip: " + reason);
      return false;
    }
  }
  return true;
}

#ifdef RETUSCAN_HISTORY
// A helper writes its rows in the run's form and mode, at the run's table width.
std::vector<std::string> helperArguments(const Options& options) {
  const Columns& columns = options.columns;
  std::vector<std::string> arguments{"--format", options.formatName};
  if (columns.history) arguments.push_back("--history");
  if (columns.evidence) arguments.push_back("--evidence");
  if (columns.content) arguments.push_back("--content");
  if (columns.width > 0) arguments.insert(arguments.end(), {"--table-width", std::to_string(columns.width)});
  return arguments;
}
#endif

// Every file of the walk, scanned by the workers (and their helpers), its row written in the walk's
// order.
int scanAll(const Options& options, const DoneRows& done, PartOfWalk& part) {
  const Columns& columns = options.columns;
  const bool deep = columns.history || columns.evidence;
  std::unique_ptr<RowWriter> writer = makeRowWriter(options.format, stdout, columns);
  // On a terminal the rows themselves show the progress; a second line would tear them.
  Progress progress(isTerminal(stderr) && !isTerminal(stdout));
  bool allRead = true;
  // Set by the thread that writes, read by the workers and the helpers' watchdog too: a failed write
  // stops the run as a signal would, at once.
  std::atomic<bool> writeFailed{false};
  int writeError = 0;
  const auto write = [&](std::string_view text) {
    if (writeFailed.load() || writer->write(text)) return;
    writeError = errno;
    writeFailed.store(true);
  };

  write(writer->headerText());
  {
    const auto stopRequested = [&writeFailed] { return stopStatus() != 0 || writeFailed.load(); };
    const auto emit = [&](const ScanRow& item) {
      if (item.done || writeFailed.load()) return;
      const ReadStatus status = item.verdict.status;
      // An empty file was read whole as much as any other: its row says that it is empty.
      if (status != ReadStatus::read && status != ReadStatus::empty && status != ReadStatus::link) allRead = false;
      progress.count(item.verdict.size);
      write(item.needsScan ? item.row : writer->rowText(item));
    };
#ifdef RETUSCAN_HISTORY
    // The metadata's readers run in helper processes; the verdict's own code runs here.
    std::optional<MetadataHelpers> helpers;
    if (deep)
      helpers.emplace(helperArguments(options), helperLimits(options), stopRequested);
#endif
    // Each row is made on the worker (or the helper) that scanned its file, and only written here,
    // in order.
    const auto isDone = [&done](ScanRow& item) {
      if (!item.done && !done.empty()) item.done = done.isDone(jsonPathText(item.path), item.path);
      return item.done;
    };
    OrderedScan::Scan scanning = [&](ScanRow& item, const std::vector<ScanRow*>& ahead) {
      if (isDone(item)) return;
#ifdef RETUSCAN_HISTORY
      if (deep) {
        thread_local std::vector<ScanRow*> notDone;
        notDone.clear();
        for (ScanRow* next : ahead)
          if (!isDone(*next)) notDone.push_back(next);
        if (scanThroughHelpers(*helpers, item, notDone, columns)) return;
      } else
#endif
        item.verdict = scanFile(item.path);
      item.row = writer->rowText(item);
    };
    // A helper has the next files' requests to hand, and may reply to several at a time.
    const size_t lookahead = deep ? MetadataHelpers::requestsAhead : OrderedScan::handOff - 1;
    const unsigned jobs = static_cast<unsigned>(options.jobs);
    OrderedScan scan(jobs, 64 * static_cast<size_t>(jobs), emit, stopRequested, scanning, lookahead);
    std::string reason;
    const bool listed = walkInputs(options, part, [&](WalkEntry&& entry) {
      if (stopRequested()) return false;
      ScanRow item(std::move(entry));
      if (!item.needsScan) item.metadata.error = problemText(Problem::notRead);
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
  return endOfRun(allRead, writeFailed.load(), writeError);
}

}  // namespace

static int run(int argc, char** argv) {
  prepareStandardStreams();
  setOutOfMemoryHandler(endOnExhaustedMemory);
  catchStopSignals();

  Options options;
  if (const std::optional<int> ended = readOptions(argc, argv, options)) return *ended;
#ifdef RETUSCAN_HISTORY
  if (options.helper)
    return serveMetadataRequests(options.format, options.columns, options.heldAtMost, options.helperMemory);
#endif
  PartOfWalk part(options.shard);
  if (options.listOnly) return listPaths(options, part);
  DoneRows done(options.columns);
  if (!readDoneRows(options, done)) return usageError;
  // On a terminal the table fits it; elsewhere it is the full one, whose columns scripts cut.
  if (options.format == Format::table) options.columns.width = terminalColumns(stdout);
  return scanAll(options, done, part);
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
  // Started from Explorer, the console would close before its text could be read: a double-click
  // (no arguments) shows the help, a drop scans the files dropped, and either waits for a key.
  const bool holdConsole = consoleClosesWithProgram();
  if (holdConsole && argc == 1) bytes.push_back("--help");
  std::vector<char*> arguments;
  for (std::string& argument : bytes) arguments.push_back(&argument[0]);
  arguments.push_back(nullptr);
  const int status = run(static_cast<int>(bytes.size()), arguments.data());
  // A run stopped by Ctrl+C or the window's closing was ended by its user, who waits for nothing.
  if (holdConsole && stopStatus() == 0) waitForKeyOnConsole();
  return status;
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
