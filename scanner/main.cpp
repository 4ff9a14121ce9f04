// retuscan-scan: the window's verdict for every file under the given paths, in one run.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <optional>
#include <cstring>
#include <cerrno>

#include "scanner/OrderedScan.h"
#include "scanner/Output.h"
#include "scanner/Progress.h"
#include "scanner/DeepScan.h"
#include "scanner/DoneRows.h"
#include "scanner/PathList.h"
#include "scanner/Shards.h"
#include "scanner/History.h"
#include "scanner/platform/Console.h"
#include "scanner/platform/Processors.h"
#include "scanner/platform/StopSignals.h"
#include "values/Memory.h"
#include "Version.h"

namespace {

constexpr int everyFileRead = 0, someFileNotRead = 1, usageError = 2, outOfMemory = 3;

const char* const helpFooter = R"help(
Each path is a file or a folder; folders are walked recursively, entries in the order of their
name bytes (on Windows, of their names' UTF-16 code units). A symbolic link named on the command
line is followed; one met inside a folder is listed with the status "link" and not followed.

For each file the verdict is what the Retuscan window shows after the file is dropped on it and
its button pressed: the tool and the time of the two labels (trace true), or the notice (trace
false). The labels' GBK bytes are printed as UTF-8, read as code page 936 reads them.

Statuses (how the window's whole-file read goes):
  read        the whole file was read; trace tells the verdict
  empty       a file of no bytes: the notice
  too-large   2 GiB or more, beyond the window's 32-bit length: the notice
  unreadable  could not be opened, read or listed (reason given): the notice
  not-a-file  a pipe, socket or device: the notice
  link        a symbolic link (on Windows any reparse point) met in a folder: not read, no verdict
  busy        held open for writing by another program (Windows only; reason given): the notice
Linux has no such lock, so there a file held open for writing is read.

Output: the table (default) has the columns STATUS TRACE TOOL TIME PATH, the reason in
parentheses in the TOOL column. --format tsv: a header line, then the columns path status trace
tool time reason size (size in bytes, empty where unknown). --format jsonl: one object per line:
  path          the path; where it is not valid UTF-8, its escaped form (below)
  path_escaped  true where path is the escaped form
  status        as above
  reason        the system's reason for "unreadable", else null
  size          the file's length in bytes, or null where not learnt
  trace         true where the window shows the two values
  position      1-based byte position of the first "softwareAgent=", or null
  tool, time    the labels' texts (either may be ""), or null where trace is false
With --history, each file's XMP editing history (xmpMM:History) as Exiv2 reads it, whatever the
packet's form or prefixes, JPEG extended XMP joined; it leaves the verdict and the exit status alone:
  history       the events in order, each {"action", "when", "softwareAgent", "changed"}, ""
                for a field the event lacks; [] where there is no history
  history_error why the XMP could not be read (Exiv2's words, or "not read" for links, pipes and
                paths that could not be opened), else null; some events may still be given
TSV adds the columns history (that array as compact JSON) and history_error (escaped). The table
adds, under each file's row, a line per event with an empty STATUS: "#N", the software agent,
the time, then the action and the changed parts; and a line "#!" with the error, if any.
With --evidence, every piece of evidence of a program that wrote or edited the file, in the order:
the trace, the history's events, the metadata fields in the order the file holds them, then what a
JPEG's compressed data shows of its encoder. It too leaves the verdict and the exit status alone:
  evidence      the pieces, each {"kind", "program", "detail"} and where known "quality" and "when":
    kind        "trace" (the verdict's label), "history" (an event's softwareAgent), "metadata" (Exif
                Software and ProcessingSoftware, XMP CreatorTool and tiff:Software, IPTC
                OriginatingProgram with ProgramVersion, PNG tEXt/zTXt/iTXt Software and the like, a
                JPEG comment that names its writer) or "encoder" (Photoshop's Save As level 0-12 from
                resource 0x0406, its Save for Web level 0-100 from the APP12 Ducky segment, the
                quantization tables as IJG quality 1-100 or by the project's signature table, and the
                frame, Huffman tables, restart interval and application segments)
    program     the program's name exactly as the file writes it, or null where the piece names none
                (tables that match no known encoder: the nearest IJG quality is in detail)
    detail      the field or what matched ("Exif Software", "quantization tables: IJG quality 92"),
                and what could not be read ("JPEG not read whole: ...")
    quality     an encoder's quality, its scale in detail
    when        the time the piece gives itself (the trace's label, a history event's stEvt:when)
  saved_by      the program that saved the file last: the last history event that names an agent;
                else the first metadata field in the file's order; else the encoder; else the trace;
                null where nothing names a program
  saved_by_kind the kind of the piece that gave saved_by, or null
  edited_by     every distinct program that the history and the metadata name, in order
  why           the kind and field that gave saved_by, and the other programs named ("metadata: XMP
                CreatorTool; also named: GIMP 2.10 (Exif Software)"), or null
Identical pieces are given once; more than 100 of one kind and detail are cut, the last kept saying
"(N more)". TSV adds the columns saved_by and why (escaped); the table adds SAVED BY and WHY.
Escaped form (table, TSV, escaped JSON paths): valid UTF-8 as it is, except "\\" for a backslash,
"\t" "\n" "\r", and "\xNN" for each byte of other control characters and each byte that is not
valid UTF-8. On Windows a path is its UTF-16 in UTF-8, where a lone surrogate is the three bytes
of its code, so U+D800 alone is "\xED\xA0\x80".

Exit status: 0 when every file was read (status "read"; links do not count), 1 when some was not,
2 for a usage error, 3 when memory ran out. SIGINT (Ctrl+C) and SIGTERM stop the run: no more files
are taken, the row being written is finished, the rows already scanned are written in order, the
rest are dropped, and the exit status is 130 for SIGINT (on Windows Ctrl+C and Ctrl+Break), 143 for
SIGTERM, whatever the rows say. Every row written is whole. A second such signal ends it at once.)help";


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
  std::FILE* list = listPath == "-" ? stdin : openForReading(nativePath(listPath));
  if (list == nullptr) {
    reason = listPath + ": " + std::strerror(errno);
    return false;
  }
  const bool read = readPathList(list, nulSeparated, [&](NativePath&& path) {
    walkPaths({std::move(path)}, visitOn);
    return goOn;
  }, reason);
  if (list != stdin) std::fclose(list);
  if (!read) reason = listPath + ": " + reason;
  return read;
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

  CLI::App app{"The Retuscan window's verdict on every file under the given paths."};
  app.name("retuscan-scan");
  app.set_version_flag("--version", "retuscan-scan " RETUSCAN_VERSION_TEXT);
  std::vector<std::string> paths;
  std::string format = "table";
  unsigned jobs = processorsAvailable();
  app.add_option("PATH", paths, "Files and folders to scan");
  std::string listPath, shardText;
  std::vector<std::string> donePaths;
  bool nulSeparated = false, listOnly = false;
  app.add_option("--files-from", listPath, "Also scan the paths listed in FILE, one a line (- for standard input)");
  app.add_flag("-0,--null", nulSeparated, "The list of --files-from, and the output of --list-only, separate paths by NUL");
  app.add_flag("--list-only", listOnly, "Print the paths the walk finds, one a line, and read none of them");
  app.add_option("--shard", shardText, "Scan only part K of N (K/N, K from 0): each file in exactly one part");
  app.add_option("--skip-done", donePaths, "Skip the files that this JSONL of an earlier run read, if unchanged")
      ->allow_extra_args(false);
  app.add_option("--format", format, "table, tsv or jsonl")->check(CLI::IsMember({"table", "tsv", "jsonl"}))
      ->capture_default_str();
  app.add_option("-j,--jobs", jobs, "Worker threads (default: the number of processors the process may use)")
      ->check(CLI::Range(1u, 1024u));
  Columns columns;
#ifdef RETUSCAN_HISTORY
  app.add_flag("--history", columns.history, "Add each file's XMP editing history, read by Exiv2");
  app.add_flag("--evidence", columns.evidence,
               "Add every piece of evidence of the programs that wrote or edited each file, and which saved it");
#endif
  app.footer(helpFooter);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : usageError;
  }

  if (paths.empty() && listPath.empty()) {
    std::fputs("retuscan-scan: give the paths to scan, or --files-from a list of them\n", stderr);
    return usageError;
  }
  std::optional<Shard> shard;
  if (!shardText.empty()) {
    std::string reason;
    if (!parseShard(shardText, shard.emplace(), reason)) {
      std::fprintf(stderr, "retuscan-scan: %s\n", reason.c_str());
      return usageError;
    }
  }
  // Each item gets its place in the whole walk, also where this run scans only a part of it.
  uint64_t walked = 0;
  const auto inThisPart = [&](WalkItem& item) {
    item.index = walked++;
    return !shard || inShard(pathBytes(item.path), *shard);
  };
  if (listOnly) {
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
      std::fprintf(stderr, "retuscan-scan: could not read the list %s\n", reason.c_str());
      return someFileNotRead;
    }
    return std::ferror(stdout) ? someFileNotRead : everyFileRead;
  }

  const Format chosen = format == "tsv" ? Format::tsv : format == "jsonl" ? Format::jsonl : Format::table;
  const bool deep = columns.history || columns.evidence;
#ifdef RETUSCAN_HISTORY
  if (deep) startHistoryReading();
#endif
  DoneRows done(columns);
  for (const std::string& path : donePaths) {
    std::string reason;
    if (!done.add(path, reason)) {
      std::fprintf(stderr, "retuscan-scan: could not read the rows to skip: %s\n", reason.c_str());
      return usageError;
    }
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
      if (status != ReadStatus::read && status != ReadStatus::link) allRead = false;
      progress.count(item.verdict.size);
      writer->write(item.needsScan ? item.row : writer->rowText(item));
    };
    // Each row is made on the worker that scanned its file, and only written here, in order.
    OrderedScan::Scan scanning = [&writer, &done, columns, deep](WalkItem& item) {
      if (!done.empty() && done.isDone(jsonPathText(item.path), item.path)) {
        item.done = true;
        return;
      }
#ifdef RETUSCAN_HISTORY
      if (deep)
        scanDeeply(item, columns);
      else
#endif
        item.verdict = scanFile(item.path);
      item.row = writer->rowText(item);
    };
    OrderedScan scan(jobs, 64 * static_cast<size_t>(jobs), emit, stopRequested, scanning);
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
      std::fprintf(stderr, "retuscan-scan: could not read the list %s\n", reason.c_str());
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
  for (int i = 0; i < argc; ++i) bytes.push_back(pathBytes(argv[i]));
  std::vector<char*> arguments;
  for (std::string& argument : bytes) arguments.push_back(&argument[0]);
  arguments.push_back(nullptr);
  return run(argc, arguments.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
