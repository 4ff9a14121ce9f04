// retuscan-scan: the window's verdict for every file under the given paths, in one run.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <thread>

#include "scanner/OrderedScan.h"
#include "scanner/Output.h"
#include "scanner/Progress.h"
#include "values/Memory.h"

namespace {

constexpr int everyFileRead = 0, someFileNotRead = 1, usageError = 2, outOfMemory = 3;

const char* const helpFooter = R"(
Each path is a file or a folder; folders are walked recursively, entries in the order of their
name bytes. A symbolic link named on the command line is followed; one met inside a folder is
listed with the status "link" and not followed.

For each file the verdict is what the Retuscan window shows after the file is dropped on it and
its button pressed: the tool and the time of the two labels (trace true), or the notice (trace
false). The labels' GBK bytes are printed as UTF-8, read as code page 936 reads them.

Statuses (how the window's whole-file read goes):
  read        the whole file was read; trace tells the verdict
  empty       a file of no bytes: the notice
  too-large   2 GiB or more, beyond the window's 32-bit length: the notice
  unreadable  could not be opened, mapped or listed (reason given): the notice
  not-a-file  a pipe, socket or device: the notice
  link        a symbolic link met in a folder: not read, no verdict
A file held open for writing by another program is refused by the window on Windows; Linux has no
such lock, so here such a file is read.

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
Escaped form (table, TSV, escaped JSON paths): valid UTF-8 as it is, except "\\" for a backslash,
"\t" "\n" "\r", and "\xNN" for each byte of other control characters and each byte that is not
valid UTF-8.

Exit status: 0 when every file was read (status "read"; links do not count), 1 when some was not,
2 for a usage error, 3 when memory ran out.)";

void endOnExhaustedMemory(size_t) {
  std::fputs("retuscan-scan: out of memory\n", stderr);
  std::_Exit(outOfMemory);
}

}  // namespace

int main(int argc, char** argv) {
  setOutOfMemoryHandler(endOnExhaustedMemory);

  CLI::App app{"The Retuscan window's verdict on every file under the given paths."};
  app.name("retuscan-scan");
  std::vector<std::string> paths;
  std::string format = "table";
  const unsigned processors = std::thread::hardware_concurrency();
  unsigned jobs = processors != 0 ? processors : 1;
  app.add_option("PATH", paths, "Files and folders to scan")->required();
  app.add_option("--format", format, "table, tsv or jsonl")->check(CLI::IsMember({"table", "tsv", "jsonl"}))
      ->capture_default_str();
  app.add_option("-j,--jobs", jobs, "Worker threads (default: the number of processors)")
      ->check(CLI::Range(1u, 1024u));
  app.footer(helpFooter);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : usageError;
  }

  const Format chosen = format == "tsv" ? Format::tsv : format == "jsonl" ? Format::jsonl : Format::table;
  std::unique_ptr<RowWriter> writer = makeRowWriter(chosen, stdout);
  // On a terminal the rows themselves show the progress; a second line would tear them.
  Progress progress(isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO));
  bool allRead = true;

  writer->header();
  {
    OrderedScan scan(jobs, 64 * static_cast<size_t>(jobs), [&](const WalkItem& item) {
      const ReadStatus status = item.verdict.status;
      if (status != ReadStatus::read && status != ReadStatus::link) allRead = false;
      progress.count(item.verdict.size);
      writer->row(item);
    });
    walkPaths(paths, [&](WalkItem&& item) { scan.submit(std::move(item)); });
    scan.finish();
  }
  progress.finish();
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    std::fputs("retuscan-scan: could not write the output\n", stderr);
    return someFileNotRead;
  }
  return allRead ? everyFileRead : someFileNotRead;
}
