// The box's averaging of a 24-megapixel picture into 170 × 220, against the least work any
// averaging must do: one plain pass that reads every source byte once. Prints the ratio of the
// two after the run.
#include <benchmark/benchmark.h>

#include "FastestRunReporter.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "picture/Averaging.h"

namespace {

constexpr int32_t sourceWidth = 6000, sourceHeight = 4000;

// Deterministic noise, so that nothing about the data makes either pass cheaper.
struct Picture {
  int32_t stride = bgr24Stride(sourceWidth);
  std::vector<unsigned char> bytes;
  Picture() : bytes(static_cast<size_t>(stride) * sourceHeight) {
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (unsigned char& byte : bytes) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<unsigned char>(state >> 56);
    }
  }
  PixelView view() const {
    PixelView v;
    v.layout = PixelLayout::bgr24;
    v.width = sourceWidth;
    v.height = sourceHeight;
    v.stride = stride;
    v.pixels = bytes.data();
    return v;
  }
};

const Picture& picture() {
  static const Picture p;
  return p;
}

void baseline(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = picture().bytes;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (unsigned char b : bytes) sum += b;
    benchmark::DoNotOptimize(sum);
  }
}

void averaging(benchmark::State& state) {
  const PixelView view = picture().view();
  for (auto _ : state) {
    PixelBuffer target;
    if (!averagePixels(view, Rgb{240, 240, 240}, 170, 220, target)) state.SkipWithError("no target");
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(baseline)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(averaging)->Unit(benchmark::kMillisecond)->Repetitions(5);


}  // namespace

int main(int argc, char** argv) {
  return runBenchmarksWithRatio(argc, argv, [] { picture(); }, "averaging", "averaging");
}
