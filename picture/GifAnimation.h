// GIF: the header, the block stream with its graphic control extensions, and the LZW images; the
// still picture, and the frame stepping of a GIF that plays, as plain code without a window, a
// clock or a thread.
#pragma once
#include <cstdint>
#include <memory>

#include "picture/DecodeStatus.h"
#include "picture/PixelBuffer.h"
#include "picture/PixelTypes.h"
#include "values/ByteSet.h"

// Settings of the most recent graphic control extension.
struct GifControl {
  int disposal = 0;  // applies to the next image only
  bool transparent = false;
  uint8_t transparentIndex = 0;
  int delay = 0;  // hundredths of a second
};

struct GifFrame {
  bool imageDrawn = false;  // false when a whole pass through the stream gave no image
  int milliseconds = 50;    // the delay in force × 10, or 50 when it is 0
};

class GifAnimation {
 public:
  // False when the bytes are no GIF that the header rules accept. The bytes must outlive the
  // animation: it reads the block stream from them frame by frame.
  bool open(BytesRef bytes);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Decodes the first image into the frames' index buffer and lets the buffer go again: `decoded`,
  // or why the GIF does not play, in the still decoder's terms. `tooLarge` before anything is
  // allocated when what playing holds at once cannot be had within the picture's cost: the canvas,
  // an area saved from it as large as the screen, and the first image's indices.
  DecodeStatus checkFirstImage();

  // The canvas filled with the background, the stream at its first block.
  bool start(Rgb background);
  // One frame: put back what the previous image's disposal asks for, read the next image
  // (wrapping from the trailer to the first block), draw it onto the canvas.
  GifFrame step();
  // The canvas, bgr24 of the logical screen's size.
  PixelView canvas() const;

 private:
  struct State;  // the data, the read position, the canvas and the saved area
  std::unique_ptr<State> state_;
  int32_t width_ = 0, height_ = 0;

 public:
  GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;
  ~GifAnimation();
};
