// The fuzz input is the whole picture. Besides the sanitizers, it checks what the handler
// promises whatever the bytes: the notice exactly when the marker is absent, otherwise both
// labels in order, each value standing in the scanned text between its markers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "identify/Identification.h"
#include "identify/IdentifyTexts.h"

namespace {

struct Source : PictureSource {
  ByteSet getPicture() const override { return bytesFromAddress(data, length); }
  const uint8_t* data;
  int32_t length;
};

struct Label : TextLabel {
  void setText(Text t) override {
    text.assign(textChars(t), static_cast<size_t>(textLength(t)));
    calls.push_back(this);
  }
  std::string text;
  std::vector<Label*>& calls;
  explicit Label(std::vector<Label*>& calls) : calls(calls) {}
};

struct Notice : NoticeBox {
  void show(TextRef, TextRef) override { ++shown; }
  int shown = 0;
};

void require(bool condition) {
  if (!condition) std::abort();
}

bool standsBetween(const std::string& scanned, const std::string& startMarker, const std::string& value) {
  return scanned.find(startMarker + value + "\"") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  Source source;
  source.data = data;
  source.length = static_cast<int32_t>(size);
  std::vector<Label*> calls;
  Label tool(calls), time(calls);
  Notice notice;
  onIdentifyClicked(IdentifyingControls{source, tool, time, notice});

  const std::string picture(reinterpret_cast<const char*>(data), size);
  const size_t at = picture.find(agentMarker);
  if (at == std::string::npos) {
    require(notice.shown == 1 && calls.empty());
    return 0;
  }
  require(notice.shown == 0 && calls.size() == 2 && calls[0] == &tool && calls[1] == &time);
  const std::string window = picture.substr(at, scanLength);
  const std::string scanned = window.substr(0, window.find('\0'));
  require(tool.text.empty() || standsBetween(scanned, toolStartMarker, tool.text));
  require(time.text.empty() || standsBetween(scanned, timeStartMarker, time.text));
  return 0;
}
