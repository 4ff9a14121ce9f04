#include "scanner/cli/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "HelpTexts.h"
#include "Version.h"
#include "scanner/platform/Console.h"
#include "scanner/platform/Processors.h"
#include "scanner/scan/MetadataHelpers.h"

namespace {

const char* const jobsWanted = "-j needs a number of threads from 1 to 1024";
const char* const secondsWanted = "--time-limit needs a number of seconds from 1 to 86400";
const char* const memoryWanted = "--memory-limit needs a number of MiB from 64 to 1048576";

int usage(const std::string& problem) {
  usageProblem(problem);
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

// An option of one value at each use: CLI11 gathers each use's value, and this code checks the
// count of uses, so that "given more than once" is the scanner's own.
struct Valued {
  explicit Valued(const char* longName, bool once = true) : name(longName), once(once) {}
  const char* name;  // the long name, which the messages give
  bool once;         // one use at most (all but --skip-done)
  std::vector<std::string> names;
  std::vector<std::string> values;
  CLI::Option* option = nullptr;
  void addTo(CLI::App& app, const std::string& spelled) {
    option = app.add_option(spelled, values)
                 ->expected(1)
                 ->allow_extra_args(false)
                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    for (size_t at = 0; at <= spelled.size();) {
      const size_t comma = std::min(spelled.find(',', at), spelled.size());
      names.push_back(spelled.substr(at, comma - at));
      at = comma + 1;
    }
  }
  bool given() const { return !values.empty(); }
  const std::string& value() const { return values.front(); }
  bool isNamed(std::string argument) const {
    argument = argument.substr(0, argument.find('='));
    return std::find(names.begin(), names.end(), argument) != names.end();
  }
};

// CLI11 takes whatever follows an option for its value, so an option lacks its value only where
// it is the last argument: the option that the problem is said of.
std::string lackingValue(int argc, char** argv, const std::vector<Valued*>& options) {
  for (const Valued* o : options)
    if (argc > 1 && o->isNamed(argv[argc - 1]))
      return std::string(o->name) == "--jobs" ? jobsWanted : std::string(o->name) + " needs a value";
  return "an option needs a value";
}

// The first option that may be used once and was used more than once.
std::optional<std::string> repeated(const std::vector<Valued*>& options) {
  for (const Valued* o : options)
    if (o->once && o->values.size() > 1) return std::string(o->name) + " is given more than once";
  return std::nullopt;
}

}  // namespace

void usageProblem(const std::string& problem) {
  writeText(stderr, "retuscan-scan: " + problem + "\n(retuscan-scan --help lists the options)\n");
}

std::optional<int> readOptions(int argc, char** argv, Options& options) {
  // The help and the errors are the scanner's own: CLI11's would name types and ranges, and on
  // Windows it would take a path that starts with "/" for an option.
  CLI::App app;
  app.name("retuscan-scan");
  app.set_help_flag();
  app.allow_windows_style_options(false);
  app.allow_extras();
  app.set_version_flag("--version", "retuscan-scan " RETUSCAN_VERSION_TEXT);
  Valued format{"--format"}, list{"--files-from"}, shard{"--shard"}, jobs{"--jobs"}, seconds{"--time-limit"},
      memory{"--memory-limit"}, helperShare{"--metadata-helper"}, helperMemory{"--helper-memory"},
      tableWidth{"--table-width"}, done{"--skip-done", false};
  bool help = false, helpFields = false;
  app.add_option("PATH", options.paths);
  format.addTo(app, "--format");
  list.addTo(app, "--files-from");
  app.add_flag("-0,--null", options.nulSeparated);
  app.add_flag("--list-only", options.listOnly);
  app.add_flag("--no-recursion", options.noRecursion);
  shard.addTo(app, "--shard");
  done.addTo(app, "--skip-done");
  jobs.addTo(app, "-j,--jobs");
  app.add_flag("-h,--help", help);
  app.add_flag("--help-fields", helpFields);
  seconds.addTo(app, "--time-limit");
  memory.addTo(app, "--memory-limit");
  helperShare.addTo(app, "--metadata-helper");
  helperMemory.addTo(app, "--helper-memory");
  tableWidth.addTo(app, "--table-width");
  Columns& columns = options.columns;
#ifdef RETUSCAN_HISTORY
  app.add_flag("--history", columns.history);
  app.add_flag("--evidence", columns.evidence);
  app.add_flag("--content", columns.content);
#endif
  const std::vector<Valued*> valued{&format,  &list,        &shard,        &done,      &jobs,
                                     &seconds, &memory,      &helperShare,  &helperMemory, &tableWidth};
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ArgumentMismatch&) {
    return usage(lackingValue(argc, argv, valued));
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }
  if (const std::optional<std::string> problem = repeated(valued)) return usage(*problem);
  options.donePaths = done.values;
  columns.evidence = columns.evidence || columns.content;
  if (help || helpFields) {
    writeText(stdout, help ? usageText : fieldsText);
    return everyFileRead;
  }
  // What CLI11 leaves is the unknown options, and each "--" that it honoured.
  for (const std::string& left : app.remaining())
    if (left != "--") return usage("there is no option '" + left + "'");
  if (list.given()) options.listPath = list.value();
  if (list.given() && options.listPath.empty()) return usage("--files-from needs a list's path, or - for standard input");
  if (format.given()) options.formatName = format.value();
  const std::string& name = options.formatName;
  options.format = name == "tsv" ? Format::tsv : name == "csv" ? Format::csv : name == "jsonl" ? Format::jsonl : Format::table;
#ifdef RETUSCAN_HISTORY
  if (helperShare.given()) {
    int64_t width = 0;
    if (!parseCount(helperShare.value(), 1, INT64_MAX, options.heldAtMost) ||
        !helperMemory.given() || !parseCount(helperMemory.value(), 1, INT64_MAX, options.helperMemory) ||
        (tableWidth.given() && !parseCount(tableWidth.value(), 1, 9999, width)))
      return usageError;
    columns.width = static_cast<size_t>(width);
    options.helper = true;
    return std::nullopt;
  }
#endif
  if (options.paths.empty() && options.listPath.empty())
    return usage("name the files or folders to scan, or --files-from a list of them");
  if (name != "table" && name != "tsv" && name != "csv" && name != "jsonl")
    return usage("--format is table, tsv, csv or jsonl, not '" + name + "'");
  options.jobs = processorsAvailable();
  if (jobs.given() && !parseCount(jobs.value(), 1, 1024, options.jobs))
    return usage(std::string(jobsWanted) + ", not '" + jobs.value() + "'");
  const HelperLimits limits;
  options.seconds = limits.seconds;
  options.memoryMiB = limits.memory >> 20;
  if (seconds.given() && !parseCount(seconds.value(), 1, 86400, options.seconds))
    return usage(std::string(secondsWanted) + ", not '" + seconds.value() + "'");
  if (memory.given() && !parseCount(memory.value(), 64, 1 << 20, options.memoryMiB))
    return usage(std::string(memoryWanted) + ", not '" + memory.value() + "'");
  if (shard.given()) {
    std::string reason;
    if (!parseShard(shard.value(), options.shard.emplace(), reason)) return usage(reason);
  }
  return std::nullopt;
}
