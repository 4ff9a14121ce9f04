// The identification on a large picture whose only marker lies near the end, against the
// work no implementation can avoid: two copies of the picture and one search for the marker.
// Prints the ratio of the two after the run.
#include <benchmark/benchmark.h>

#include "FastestRunReporter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "identify/Identification.h"
#include "identify/IdentifyTexts.h"

namespace {

constexpr size_t pictureSize = size_t{64} << 20;

const char editingHistory[] =
    "<rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"xmp.iid:7a21\" stEvt:when=\"2018-09-10T12:20:35+08:00\" "
    "stEvt:softwareAgent=\"Adobe Photoshop CC (Windows)\" stEvt:changed=\"/\"/>";

// Deterministic filler with the byte statistics of compressed picture data: every byte value,
// so the marker's first byte turns up about once in 256 bytes. The history sits 4 KiB before
// the end.
const std::vector<unsigned char>& picture() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(pictureSize);
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (unsigned char& byte : b) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<unsigned char>(state >> 56);
    }
    const size_t markerLength = std::strlen(agentMarker);
    for (void* hit; (hit = memmem(b.data(), b.size(), agentMarker, markerLength)) != nullptr;)
      static_cast<unsigned char*>(hit)[0] ^= 0xFF;
    std::memcpy(b.data() + pictureSize - 4096, editingHistory, sizeof editingHistory - 1);
    return b;
  }();
  return bytes;
}

// Copies on every read, as the picture control does.
struct CopyingSource : PictureSource {
  ByteSet getPicture() const override {
    return bytesFromAddress(picture().data(), static_cast<int32_t>(picture().size()));
  }
};

struct CopyingLabel : TextLabel {
  void setText(Text t) override { text.assign(textChars(t), static_cast<size_t>(textLength(t))); }
  std::string text;
};

struct SilentNotice : NoticeBox {
  void show(TextRef, TextRef) override { std::abort(); }  // the picture holds the marker
};

void identification(benchmark::State& state) {
  CopyingSource source;
  CopyingLabel tool, time;
  SilentNotice notice;
  for (auto _ : state) {
    onIdentifyClicked(IdentifyingControls{source, tool, time, notice});
    benchmark::DoNotOptimize(tool.text.data());
  }
  if (tool.text != "Adobe Photoshop CC (Windows)") state.SkipWithError("wrong tool");
}

void baseline(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = picture();
  for (auto _ : state) {
    void* first = std::malloc(bytes.size());
    std::memcpy(first, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(memmem(first, bytes.size(), agentMarker, std::strlen(agentMarker)));
    std::free(first);
    void* second = std::malloc(bytes.size());
    std::memcpy(second, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(second);
    benchmark::ClobberMemory();
    std::free(second);
  }
}

BENCHMARK(baseline)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(identification)->Unit(benchmark::kMillisecond)->Repetitions(5);


}  // namespace

int main(int argc, char** argv) {
  return runBenchmarksWithRatio(argc, argv, [] { picture(); }, "identification", "identify");
}
