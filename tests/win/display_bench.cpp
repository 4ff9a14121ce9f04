// Timings of the picture box under Wine for large JPEGs: from setPicture to the end of the first
// paint against the decode alone, a repaint, and the peak memory; then a 100-megapixel JPEG.
// Prints figures; asserts nothing about time.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "JpegWriter.h"
#include "app/MainWindow.h"
#include "picture/Decoders.h"

namespace {

// A picture with structure and noise, so that it compresses like a photograph.
std::vector<unsigned char> makeJpeg(int width, int height) {
  // A fixed seed, so that each run encodes the same picture and the figures can be compared.
  unsigned state = 12345;
  return encodeJpeg(width, height, 90, [&](int y, unsigned char* row) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      // The low bits of such a generator repeat after few steps, so the noise, 0 to 15, comes from
      // the top byte.
      const int noise = (state >> 24) & 15;
      // The sum may pass 255 and wraps: at x = 5999 of 6000 the slope gives 254, and with noise 15
      // the byte is 269 & 255 = 13.
      row[x * 3] = static_cast<unsigned char>((x * 255 / width + noise) & 255);
      row[x * 3 + 1] = static_cast<unsigned char>((y * 255 / height + noise) & 255);
      row[x * 3 + 2] = static_cast<unsigned char>(((x ^ y) >> 4) & 255);
    }
  });
}

double now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Needs at least one run. With an odd number the middle time is taken exactly: index 2 of 5, index
// 10 of 21.
template <class Work>
double medianMilliseconds(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = now();
    work();
    times.push_back(now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double peakMegabytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // The peak of committed memory since the process began, so the second figure printed can't be
  // lower than the first.
  return static_cast<double>(counters.PeakPagefileUsage) / (1 << 20);
}

BytesRef viewOf(const std::vector<unsigned char>& bytes) {
  return BytesRef(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

int main() {
  MainWindow window;
  if (!window.create(GetModuleHandleW(nullptr))) return 1;
  window.showAfterCreated();
  HWND box = window.imageBox.window();

  const std::vector<unsigned char> jpeg24 = makeJpeg(6000, 4000);
  const double decode = medianMilliseconds(5, [&] {
    // Made inside the timed work, so setting up and freeing the picture count in each run.
    DecodedPicture picture;
    decodePicture(viewOf(jpeg24), true, picture);
  });
  const double firstPaint = medianMilliseconds(5, [&] {
    window.imageBox.setPicture(viewOf(jpeg24));
    // UpdateWindow has WM_PAINT handled before it returns, so the paint falls inside the measured
    // time without a message loop.
    UpdateWindow(box);
  });
  const double repaint = medianMilliseconds(21, [&] {
    // UpdateWindow does nothing when no part of the window is invalid, so each run must invalidate
    // the box first.
    InvalidateRect(box, nullptr, FALSE);
    UpdateWindow(box);
  });
  std::printf("24 MP JPEG (%u bytes): decode alone %.1f ms, setPicture to end of first paint %.1f ms (ratio %.2f), "
              "repaint %.2f ms, peak memory %.0f MB\n",
              static_cast<unsigned>(jpeg24.size()), decode, firstPaint, firstPaint / decode, repaint,
              peakMegabytes());

  window.imageBox.setPicture(emptyByteSet);
  const std::vector<unsigned char> jpeg100 = makeJpeg(12000, 8400);
  // A single run, so the median is simply that one time.
  const double first100 = medianMilliseconds(1, [&] {
    window.imageBox.setPicture(viewOf(jpeg100));
    UpdateWindow(box);
  });
  std::printf("100 MP JPEG (%u bytes): %s, setPicture to end of first paint %.0f ms, peak memory %.0f MB\n",
              static_cast<unsigned>(jpeg100.size()), window.imageBox.display().hasPicture() ? "shown" : "NOT shown",
              first100, peakMegabytes());
  DestroyWindow(window.window());
  return 0;
}
