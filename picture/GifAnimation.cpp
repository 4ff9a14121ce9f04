// The frame stepping. A read that stops mid-stream (a block byte or label that is no GIF's, a
// block that runs past the end) is taken as the stream's end: the next read starts again at the
// first block, like after the trailer.
#include "picture/GifAnimation.h"

#include <algorithm>
#include <cstring>

#include "picture/GifStream.h"

namespace {

constexpr int zeroDelayMilliseconds = 50;

int frameMilliseconds(const GifControl& control) {
  return control.delay == 0 ? zeroDelayMilliseconds : control.delay * 10;
}

bool restoresArea(int disposal) { return disposal == 2 || disposal == 3; }

// The part of the canvas that an image covers.
struct Area {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

}  // namespace

struct GifAnimation::State {
  const unsigned char* data = nullptr;
  size_t size = 0;
  GifScreen screen;
  ByteReader reader;
  GifControl control;
  PixelBuffer canvas;
  size_t stride = 0;
  PixelBuffer saved;  // the area under the last image of disposal 2 or 3, rows of its width × 3 bytes
  Area savedArea;
  int previousDisposal = 0;
  PixelBuffer indices;  // the image being decoded

  void rewind() {
    reader = ByteReader(data, size);
    reader.seek(screen.firstBlock);
  }

  // Makes `buffer` hold at least rowBytes × rows bytes, grown when it holds fewer, so long as it
  // passes the pixel gate and the canvas, the saved area and the indices the picture's cost together.
  bool holdWithinCost(PixelBuffer& buffer, uint64_t rowBytes, uint64_t rows) {
    const size_t heldBeside = canvas.size() + saved.size() + indices.size() - buffer.size();
    const size_t bytes = gatedByteCountBeside(rowBytes, rows, heldBeside);
    return bytes != 0 && (bytes <= buffer.size() || buffer.allocate(bytes));
  }

  unsigned char* canvasAt(int32_t x, int32_t y) { return canvas.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3; }

  void copyArea(const Area& area, bool toCanvas) {
    if (area.width == 0 || area.height == 0) return;
    for (int32_t row = 0; row < area.height; ++row) {
      unsigned char* onCanvas = canvasAt(area.left, area.top + row);
      unsigned char* inSaved = saved.data() + static_cast<size_t>(row) * static_cast<size_t>(area.width) * 3;
      if (toCanvas)
        std::memcpy(onCanvas, inSaved, static_cast<size_t>(area.width) * 3);
      else
        std::memcpy(inSaved, onCanvas, static_cast<size_t>(area.width) * 3);
    }
  }

  // False when the image gives nothing to draw; the reader then stands after its data, or has
  // failed when that data runs past the end.
  bool drawImage(const GifImage& image) {
    if (checkGifImageData(image, reader) != GifImageStatus::decoded) {
      skipSubBlocks(reader);
      return false;
    }
    const bool empty = image.width == 0 || image.height == 0;
    if (!empty && !holdWithinCost(indices, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height))) {
      skipSubBlocks(reader);
      return false;
    }
    size_t produced = 0;
    if (decodeGifImage(reader, image, indices.data(), produced) != GifImageStatus::decoded) return false;

    // Images that reach past the logical screen are clipped to it.
    Area area;
    area.left = std::min(image.left, screen.width);
    area.top = std::min(image.top, screen.height);
    area.width = std::min(image.width, screen.width - area.left);
    area.height = std::min(image.height, screen.height - area.top);
    // Without room to save the area, the image stays as under disposal 1 (an area of nothing has
    // nothing to put back either).
    const bool saves = restoresArea(image.disposal) &&
                       holdWithinCost(saved, static_cast<uint32_t>(area.width) * 3, static_cast<uint32_t>(area.height));
    if (saves) {
      savedArea = area;
      copyArea(area, false);
    }
    previousDisposal = saves ? image.disposal : 0;

    const GifColours colours(image.table);
    const bool transparent = control.transparent;
    const Rgb transparentColour = colours.colour[control.transparentIndex];
    forEachGifRow(image.height, image.interlaced, [&](int32_t stored, int32_t row) {
      const size_t rowStart = static_cast<size_t>(stored) * static_cast<size_t>(image.width);
      if (row >= area.height || rowStart >= produced) return;
      // Pixels that the data does not reach leave the canvas as it was.
      const int32_t columns = static_cast<int32_t>(std::min<size_t>(area.width, produced - rowStart));
      const unsigned char* index = indices.data() + rowStart;
      unsigned char* to = canvasAt(area.left, area.top + row);
      for (int32_t column = 0; column < columns; ++column, to += 3) {
        const Rgb& colour = colours.colour[index[column]];
        if (transparent && colour == transparentColour) continue;
        to[0] = colour.blue;
        to[1] = colour.green;
        to[2] = colour.red;
      }
    });
    return true;
  }
};

GifAnimation::GifAnimation() = default;
GifAnimation::~GifAnimation() = default;

bool GifAnimation::open(BytesRef bytes) {
  state_.reset();
  width_ = height_ = 0;
  ByteReader reader(bytes);
  GifScreen screen;
  if (readGifScreen(reader, screen) != DecodeStatus::decoded) return false;
  state_ = std::make_unique<State>();
  state_->data = bytes.data;
  state_->size = static_cast<size_t>(bytes.length);
  state_->screen = screen;
  width_ = screen.width;
  height_ = screen.height;
  return true;
}

DecodeStatus GifAnimation::checkFirstImage() {
  if (!state_) return DecodeStatus::malformed;
  State& s = *state_;
  s.rewind();
  GifControl control;
  GifImage image;
  const DecodeStatus found = readFirstImage(s.reader, s.screen, control, image);
  if (found != DecodeStatus::decoded) return found;
  // Playing holds at once the canvas, the area saved under disposal 2 or 3, at most the whole
  // screen, and the indices of the image being decoded, the first one's to begin with.
  const uint32_t screenWidth = static_cast<uint32_t>(width_), screenHeight = static_cast<uint32_t>(height_);
  const size_t canvasBytes = gatedByteCount(paddedRowBytes(screenWidth, 24, 4), screenHeight);
  if (canvasBytes == 0) return DecodeStatus::tooLarge;
  const size_t savedBytes = gatedByteCountBeside(uint64_t{screenWidth} * 3, screenHeight, canvasBytes);
  if (savedBytes == 0) return DecodeStatus::tooLarge;
  const uint32_t width = static_cast<uint32_t>(image.width), height = static_cast<uint32_t>(image.height);
  const bool empty = width == 0 || height == 0;
  if (!empty && gatedByteCountBeside(width, height, uint64_t{canvasBytes} + savedBytes) == 0)
    return DecodeStatus::tooLarge;
  if (!empty && !s.holdWithinCost(s.indices, width, height)) return DecodeStatus::outOfMemory;
  size_t produced = 0;
  const GifImageStatus decoded = decodeGifImage(s.reader, image, s.indices.data(), produced);
  // Nothing is held until the first paint starts the playing, which has the canvas made first.
  s.indices.release();
  return firstImageStatus(decoded);
}

bool GifAnimation::start(Rgb background) {
  if (!state_) return false;
  State& s = *state_;
  s.stride = paddedRowBytes(static_cast<uint32_t>(width_), 24, 4);
  const size_t bytes = gatedByteCount(s.stride, static_cast<uint32_t>(height_));
  // A start again begins with the canvas alone in the gate.
  s.saved.release();
  s.indices.release();
  if (!s.canvas.allocate(bytes)) return false;
  unsigned char* firstRow = s.canvas.data();
  for (int32_t x = 0; x < width_; ++x) {
    firstRow[x * 3] = background.blue;
    firstRow[x * 3 + 1] = background.green;
    firstRow[x * 3 + 2] = background.red;
  }
  for (int32_t y = 1; y < height_; ++y) std::memcpy(firstRow + static_cast<size_t>(y) * s.stride, firstRow, s.stride);
  s.control = GifControl{};
  s.previousDisposal = 0;
  s.rewind();
  return true;
}

GifFrame GifAnimation::step() {
  if (!state_ || state_->canvas.empty()) return {};
  State& s = *state_;
  if (restoresArea(s.previousDisposal)) s.copyArea(s.savedArea, true);
  s.previousDisposal = 0;

  // A step that starts mid-stream may meet the stream's end once before its whole pass begins.
  int endsLeft = s.reader.position() == s.screen.firstBlock && !s.reader.failed() ? 1 : 2;
  for (;;) {
    GifImage image;
    if (readToNextImage(s.reader, s.screen, s.control, image) == GifBlock::image) {
      if (s.drawImage(image)) return {true, frameMilliseconds(s.control)};
      if (!s.reader.failed()) continue;
    }
    s.rewind();
    if (--endsLeft == 0) return {false, frameMilliseconds(s.control)};
  }
}

PixelView GifAnimation::canvas() const {
  if (!state_ || state_->canvas.empty()) return {};
  return PixelView{PixelLayout::bgr24, width_, height_, static_cast<int32_t>(state_->stride), state_->canvas.data(),
                   nullptr};
}
