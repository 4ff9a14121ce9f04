// Keeps each benchmark's fastest repetition, the least disturbed by the rest of the machine, so
// that a benchmark program can print ratios between them after the run.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class FastestRunReporter : public benchmark::ConsoleReporter {
public:
  FastestRunReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, fit for logs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      auto found = fastest.find(name);
      if (found == fastest.end() || t < found->second) fastest[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The ratio of two benchmarks' fastest times; 0 when either is missing.
  double ratio(const std::string& name, const std::string& baseline) const {
    const auto measured = fastest.find(name), base = fastest.find(baseline);
    if (measured == fastest.end() || base == fastest.end() || base->second <= 0) return 0;
    return measured->second / base->second;
  }
  std::map<std::string, double> fastest;
};

// The benchmark program's whole run: `prepare` before anything is timed, then every benchmark,
// then the ratio of `measured` to "baseline" as `label`.
template <class Prepare>
int runBenchmarksWithRatio(int argc, char** argv, Prepare prepare, const char* measured, const char* label) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();
  FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("%s/baseline ratio: %.2f\n", label, reporter.ratio(measured, "baseline"));
  return 0;
}
