#include "picture/Averaging.h"

#include <cstring>
#include <utility>

// Exact integer averaging. Lengths are counted in units of 1/targetWidth source pixels across
// and 1/targetHeight down: target column x covers [x·Sw, (x+1)·Sw) and source column i covers
// [i·Tw, (i+1)·Tw), so every overlap is a whole number and each target pixel's weights add up to
// Sw·Sh. The rows under one target row are summed first, byte by byte over the whole width (a
// loop the compiler vectorises, and most rows are whole, weight Th, so they are plain adds); each
// target row's column sums are then cut into target columns.

uint8_t composeChannel(uint8_t value, uint8_t alpha, uint8_t background) {
  if (alpha == 255) return value;
  // Single precision at every step: the Windows build does its floating point in SSE (the x87's
  // wider mantissa would carry 253.99999994 where single precision gives 254).
  const float f = alpha * 0.003921569f;
  const float result = f * value + (1.0f - f) * background;
  if (!(result > 0.0f)) return 0;
  if (result >= 255.0f) return 255;
  return static_cast<uint8_t>(result);
}

namespace {

constexpr uint64_t maxChannel = 255;

// composeChannel for every alpha and value, one table per background channel: the formula runs
// 3 × 65536 times instead of three times for every pixel.
class CompositionTables {
 public:
  bool build(Rgb background) {
    if (!storage_.allocate(3 * 65536)) return false;
    const uint8_t channels[3] = {background.blue, background.green, background.red};
    for (int c = 0; c < 3; ++c)
      for (int alpha = 0; alpha < 256; ++alpha)
        for (int value = 0; value < 256; ++value)
          storage_.data()[c * 65536 + alpha * 256 + value] =
              composeChannel(static_cast<uint8_t>(value), static_cast<uint8_t>(alpha), channels[c]);
    return true;
  }
  void composeRow(const unsigned char* bgra, int32_t width, unsigned char* bgr) const {
    const unsigned char* table = storage_.data();
    for (int32_t i = 0; i < width; ++i, bgra += 4, bgr += 3) {
      const size_t alpha = size_t{bgra[3]} << 8;
      bgr[0] = table[alpha + bgra[0]];
      bgr[1] = table[65536 + alpha + bgra[1]];
      bgr[2] = table[2 * 65536 + alpha + bgra[2]];
    }
  }

 private:
  PixelBuffer storage_;
};

size_t sourceRowBytes(const PixelView& view) {
  switch (view.layout) {
    case PixelLayout::bgr24: return static_cast<size_t>(paddedRowBytes(view.width, 24, 1));
    case PixelLayout::bgra32: return static_cast<size_t>(paddedRowBytes(view.width, 32, 1));
    case PixelLayout::indexed8: return static_cast<size_t>(paddedRowBytes(view.width, 8, 1));
    case PixelLayout::mono1: return static_cast<size_t>(paddedRowBytes(view.width, 1, 1));
  }
  return 0;
}

// A source that the averaging can read: rows that fit its stride, a palette where it needs one,
// and within the pixel gate. The gate also bounds the sums: Sw·Sh is at most
// 8 × maxPixelBufferBytes, so 255·Sw·Sh stays far inside 64 bits.
bool isReadableSource(const PixelView& view) {
  const size_t rowBytes = sourceRowBytes(view);
  if (rowBytes == 0 || view.height <= 0 || view.stride <= 0 || !view.pixels) return false;
  if (static_cast<size_t>(view.stride) < rowBytes) return false;
  if ((view.layout == PixelLayout::indexed8 || view.layout == PixelLayout::mono1) && !view.palette) return false;
  return gatedByteCount(static_cast<uint64_t>(view.stride), static_cast<uint64_t>(view.height)) != 0;
}

// The source's rows as bgr24: bgr24 rows as they are, the other layouts expanded into one
// scratch row (bgra32 composed onto the background on the way).
class Bgr24Rows {
 public:
  bool open(const PixelView& view, Rgb background) {
    view_ = view;
    if (view.layout == PixelLayout::bgr24) return true;
    if (view.layout == PixelLayout::bgra32 && !tables_.build(background)) return false;
    return scratch_.allocate(gatedByteCount(paddedRowBytes(view.width, 24, 4), 1));
  }
  const unsigned char* row(int32_t y) {
    const unsigned char* in = view_.pixels + static_cast<size_t>(y) * static_cast<size_t>(view_.stride);
    unsigned char* out = scratch_.data();
    switch (view_.layout) {
      case PixelLayout::bgr24: return in;
      case PixelLayout::bgra32: tables_.composeRow(in, view_.width, out); break;
      case PixelLayout::indexed8:
        for (int32_t i = 0; i < view_.width; ++i) putEntry(out + 3 * i, view_.palette[in[i]]);
        break;
      case PixelLayout::mono1:
        for (int32_t i = 0; i < view_.width; ++i) putEntry(out + 3 * i, view_.palette[in[i >> 3] >> (7 - (i & 7)) & 1]);
        break;
    }
    return out;
  }

 private:
  static void putEntry(unsigned char* bgr, const PaletteEntry& entry) {
    bgr[0] = entry.blue;
    bgr[1] = entry.green;
    bgr[2] = entry.red;
  }
  PixelView view_;
  CompositionTables tables_;
  PixelBuffer scratch_;
};

// The source columns under one target column: the first and last with their partial weights;
// those between weigh Tw each.
struct ColumnSpan {
  int32_t first, last;
  uint64_t firstWeight, lastWeight;  // lastWeight unused when first == last
};

ColumnSpan spanOf(uint64_t target, uint64_t sourceLength, uint64_t targetLength) {
  const uint64_t begin = target * sourceLength, end = begin + sourceLength;
  ColumnSpan span;
  span.first = static_cast<int32_t>(begin / targetLength);
  span.last = static_cast<int32_t>((end - 1) / targetLength);
  if (span.first == span.last) {
    span.firstWeight = sourceLength;
    span.lastWeight = 0;
  } else {
    span.firstWeight = (static_cast<uint64_t>(span.first) + 1) * targetLength - begin;
    span.lastWeight = end - static_cast<uint64_t>(span.last) * targetLength;
  }
  return span;
}

template <typename Sum>
void assignRow(Sum* sums, const unsigned char* row, size_t count, Sum weight) {
  for (size_t k = 0; k < count; ++k) sums[k] = row[k] * weight;
}
template <typename Sum>
void addRow(Sum* sums, const unsigned char* row, size_t count, Sum weight) {
  for (size_t k = 0; k < count; ++k) sums[k] += row[k] * weight;
}
template <typename Sum>
void addWholeRow(Sum* sums, const unsigned char* row, size_t count) {
  for (size_t k = 0; k < count; ++k) sums[k] += row[k];
}

// Sum of `pixels` consecutive bgr triples of `sums`, channel by channel; twelve lanes (four
// pixels) at a time so that the loop vectorises despite the interleaving.
template <typename Sum>
void addSpan(const Sum* sums, int32_t pixels, uint64_t total[3]) {
  Sum lanes[12] = {};
  int32_t i = 0;
  for (; i + 4 <= pixels; i += 4, sums += 12)
    for (int k = 0; k < 12; ++k) lanes[k] += sums[k];
  for (; i < pixels; ++i, sums += 3)
    for (int c = 0; c < 3; ++c) lanes[c] += sums[c];
  for (int k = 0; k < 12; ++k) total[k % 3] += lanes[k];
}

// `Sum` holds any column sum of one target row (at most 255·Sh) and any plain span sum (at most
// 255·Sh·(Sw/Tw + 2)); the weighted totals are 64-bit.
template <typename Sum>
bool averageInto(const PixelView& source, Bgr24Rows& rows, int32_t targetWidth, int32_t targetHeight,
                 unsigned char* target, size_t targetStride) {
  const uint64_t sw = static_cast<uint64_t>(source.width), sh = static_cast<uint64_t>(source.height);
  const uint64_t tw = static_cast<uint64_t>(targetWidth), th = static_cast<uint64_t>(targetHeight);
  PixelBuffer spanStorage, edgeStorage, wholeStorage;
  const uint64_t sumRowBytes = paddedRowBytes(sw * 3, 8 * sizeof(Sum), 16);
  if (!spanStorage.allocate(gatedByteCount(paddedRowBytes(tw, 8 * sizeof(ColumnSpan), 16), 1)) ||
      !edgeStorage.allocate(gatedByteCount(sumRowBytes, 1)) || !wholeStorage.allocate(gatedByteCount(sumRowBytes, 1)))
    return false;
  const size_t rowCount = static_cast<size_t>(sw * 3);  // a sum row of that many passed the gate
  ColumnSpan* spans = reinterpret_cast<ColumnSpan*>(spanStorage.data());
  Sum* edges = reinterpret_cast<Sum*>(edgeStorage.data());   // the partly covered rows, weighted
  Sum* wholes = reinterpret_cast<Sum*>(wholeStorage.data());  // the wholly covered rows, unweighted
  for (uint64_t x = 0; x < tw; ++x) spans[x] = spanOf(x, sw, tw);

  const uint64_t totalWeight = sw * sh;
  for (uint64_t y = 0; y < th; ++y) {
    const ColumnSpan down = spanOf(y, sh, th);
    assignRow(edges, rows.row(down.first), rowCount, static_cast<Sum>(down.firstWeight));
    if (down.last != down.first) addRow(edges, rows.row(down.last), rowCount, static_cast<Sum>(down.lastWeight));
    const bool hasWholeRows = down.last - down.first > 1;
    if (hasWholeRows) {
      assignRow(wholes, rows.row(down.first + 1), rowCount, Sum{1});
      for (int32_t j = down.first + 2; j < down.last; ++j) addWholeRow(wholes, rows.row(j), rowCount);
      // One column sum per source byte: whole rows weigh Th.
      for (size_t k = 0; k < rowCount; ++k) edges[k] += wholes[k] * static_cast<Sum>(th);
    }

    unsigned char* out = target + y * targetStride;
    for (uint64_t x = 0; x < tw; ++x, out += 3) {
      const ColumnSpan& across = spans[x];
      const Sum* first = edges + static_cast<size_t>(across.first) * 3;
      uint64_t sum[3];
      for (int c = 0; c < 3; ++c) sum[c] = across.firstWeight * first[c];
      if (across.last != across.first) {
        uint64_t inner[3] = {0, 0, 0};
        addSpan(first + 3, across.last - across.first - 1, inner);
        const Sum* last = edges + static_cast<size_t>(across.last) * 3;
        for (int c = 0; c < 3; ++c) sum[c] += inner[c] * tw + across.lastWeight * last[c];
      }
      for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((sum[c] + totalWeight / 2) / totalWeight);
    }
  }
  return true;
}

}  // namespace

bool averagePixels(const PixelView& source, Rgb background, int32_t targetWidth, int32_t targetHeight,
                   PixelBuffer& target) {
  if (targetWidth <= 0 || targetHeight <= 0 || !isReadableSource(source)) return false;
  const uint64_t targetStride = paddedRowBytes(static_cast<uint64_t>(targetWidth), 24, 4);
  PixelBuffer result;
  if (!result.allocate(gatedByteCount(targetStride, static_cast<uint64_t>(targetHeight)))) return false;
  std::memset(result.data(), 0, result.size());  // the row padding
  Bgr24Rows rows;
  if (!rows.open(source, background)) return false;

  const uint64_t widestSpanSum = maxChannel * static_cast<uint64_t>(source.height) *
                                 (static_cast<uint64_t>(source.width) / static_cast<uint64_t>(targetWidth) + 2);
  const bool done = widestSpanSum <= UINT32_MAX
                        ? averageInto<uint32_t>(source, rows, targetWidth, targetHeight, result.data(), targetStride)
                        : averageInto<uint64_t>(source, rows, targetWidth, targetHeight, result.data(), targetStride);
  if (!done) return false;
  target = std::move(result);
  return true;
}

bool composeOntoBackground(const PixelView& source, Rgb background, PixelBuffer& target) {
  if (source.layout != PixelLayout::bgra32 || !isReadableSource(source)) return false;
  const uint64_t stride = paddedRowBytes(static_cast<uint64_t>(source.width), 24, 4);
  PixelBuffer result;
  CompositionTables tables;
  if (!result.allocate(gatedByteCount(stride, static_cast<uint64_t>(source.height))) || !tables.build(background))
    return false;
  const size_t rowBytes = static_cast<size_t>(source.width) * 3;
  for (int32_t y = 0; y < source.height; ++y) {
    unsigned char* out = result.data() + y * stride;
    tables.composeRow(source.pixels + static_cast<size_t>(y) * static_cast<size_t>(source.stride), source.width, out);
    std::memset(out + rowBytes, 0, stride - rowBytes);
  }
  target = std::move(result);
  return true;
}
