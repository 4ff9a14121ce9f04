// The GIF frame stepping: the canvas and the frame time after each step. Disposal methods 2 and 3
// both put back the area as it was before the image was drawn (ImageMagick clears it to the
// background for 2), and transparency compares colours, so the expected canvases are worked out
// by hand. The fixtures come from fixtures/gif/make.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "picture/GifAnimation.h"

namespace {

const std::string folder = "gif/";

struct Step {
  bool imageDrawn;
  int milliseconds;
  const char* canvas;
};

struct SteppingCase {
  const char* file;
  std::vector<Step> steps;
};

// Every step-*.gif: a blue column at x = 0 (delay 2), a red 2 × 2 square at the corner with the
// disposal named in the file (delay 0), then a 3 × 2 image at (1, 1), "GWG" over "WGB", whose
// white pixels are index 3 and index 4 of the same colour; in the -transparent files index 3 is
// the transparent one (delay 7). Two passes, so the square is drawn again over what the third
// image left.
void runSteps(const SteppingCase& c) {
  SCOPED_TRACE(c.file);
  const std::string bytes = readFixture(folder + c.file);
  GifAnimation animation;
  ASSERT_TRUE(animation.open(viewOf(bytes)));
  ASSERT_TRUE(animation.start(canvasBackground));
  const PixelView start = animation.canvas();
  ASSERT_EQ(start.layout, PixelLayout::bgr24);
  EXPECT_EQ(start.stride % 4, 0);
  EXPECT_EQ(start.width, animation.width());
  int number = 0;
  for (const Step& expected : c.steps) {
    const GifFrame frame = animation.step();
    ++number;
    EXPECT_EQ(frame.imageDrawn, expected.imageDrawn) << "step " << number;
    EXPECT_EQ(frame.milliseconds, expected.milliseconds) << "step " << number;
    if (expected.canvas) {
      EXPECT_EQ(lettersOf(animation.canvas()), expected.canvas) << "step " << number;
    }
  }
}

TEST(GifAnimation, CanvasAfterEachFrameByDisposalAndTransparency) {
  const std::vector<Step> keep = {
      {true, 20, "B.../B.../B..."}, {true, 50, "RR../RR../B..."}, {true, 70, "RR../RGWG/BWGB"},
      {true, 20, "BR../BGWG/BWGB"}, {true, 50, "RR../RRWG/BWGB"}, {true, 70, "RR../RGWG/BWGB"},
  };
  const std::vector<Step> keepTransparent = {
      {true, 20, "B.../B.../B..."}, {true, 50, "RR../RR../B..."}, {true, 70, "RR../RG.G/B.GB"},
      {true, 20, "BR../BG.G/B.GB"}, {true, 50, "RR../RR.G/B.GB"}, {true, 70, "RR../RG.G/B.GB"},
  };
  // The square's area comes back as it was before the square: the blue column, and on the second
  // pass the green that the third image had left there.
  const std::vector<Step> restore = {
      {true, 20, "B.../B.../B..."}, {true, 50, "RR../RR../B..."}, {true, 70, "B.../BGWG/BWGB"},
      {true, 20, "B.../BGWG/BWGB"}, {true, 50, "RR../RRWG/BWGB"}, {true, 70, "B.../BGWG/BWGB"},
  };
  const std::vector<Step> restoreTransparent = {
      {true, 20, "B.../B.../B..."}, {true, 50, "RR../RR../B..."}, {true, 70, "B.../BG.G/B.GB"},
      {true, 20, "B.../BG.G/B.GB"}, {true, 50, "RR../RR.G/B.GB"}, {true, 70, "B.../BG.G/B.GB"},
  };
  const SteppingCase cases[] = {
      {"step-disposal1.gif", keep},
      {"step-disposal1-transparent.gif", keepTransparent},
      {"step-disposal2.gif", restore},
      {"step-disposal2-transparent.gif", restoreTransparent},
      {"step-disposal3.gif", restore},
      {"step-disposal3-transparent.gif", restoreTransparent},
  };
  for (const SteppingCase& c : cases) runSteps(c);
}

// A graphic control extension's transparency and delay stay in force until the next one, over later
// images without one of their own and over the stream's restart; its disposal applies to the next
// image only.
TEST(GifAnimation, ControlSettingsStayInForceButDisposalAppliesOnce) {
  const SteppingCase cases[] = {
      // "R?G" then "?B?", white (?) transparent and delay 4 from the one extension before the first.
      {"control-in-force.gif", {{true, 40, "R.G"}, {true, 40, "RBG"}, {true, 40, "RBG"}, {true, 40, "RBG"}}},
      // "W R W" with nothing in force yet, then "G ? B" under transparent white and delay 6, which
      // the first image has on the second pass.
      {"control-over-restart.gif", {{true, 50, "WRW"}, {true, 60, "GRB"}, {true, 60, "GRB"}, {true, 60, "GRB"}}},
      // Red at (0, 0) under disposal 2, put back before green at (1, 0), which has no disposal of its
      // own and stays when red is drawn again.
      {"disposal-next-only.gif", {{true, 30, "R."}, {true, 30, ".G"}, {true, 30, "RG"}, {true, 30, ".G"}}},
  };
  for (const SteppingCase& c : cases) runSteps(c);
}

TEST(GifAnimation, StreamsThatEndOrBreak) {
  const SteppingCase cases[] = {
      // A 3 × 3 image at (1, 1) on a 3 × 2 screen, disposal 2, then a blue pixel at the corner.
      {"clipped.gif", {{true, 50, ".../.RG"}, {true, 50, "B../..."}, {true, 50, "B../.RG"}, {true, 50, "B../..."}}},
      // No image in a whole pass: nothing drawn, the frame time in force, and no hang.
      {"header-trailer.gif", {{false, 50, "."}, {false, 50, "."}}},
      {"zero-block.gif", {{false, 50, nullptr}, {false, 50, nullptr}}},
      {"comment-only.gif", {{false, 50, nullptr}}},
      // An unknown block byte after the first image ends the stream there.
      {"stop-after-first.gif", {{true, 30, "RG"}, {true, 30, "RG"}}},
      // The middle image's code past the table: passed over, its data skipped.
      {"skipped-image.gif", {{true, 30, "RG"}, {true, 40, "BW"}, {true, 30, "RG"}}},
      // A 4098 × 2048 green image whose data could not fill it, with a comment after it that could:
      // passed over at every round, the blue pixel after it drawn.
      {"comment-backs-image.gif", {{true, 40, ".B"}, {true, 40, ".B"}}},
  };
  for (const SteppingCase& c : cases) runSteps(c);
}

// Beyond the old gate of 512 MiB for everything at once: the canvas, the saved area and the
// indices are each within the pixel gate and together within the picture's cost. The canvases are
// too large to be compared as letters, so the pixels that the images reach are looked at.
TEST(GifAnimation, CanvasSavedAreaAndIndicesTogetherWithinThePictureCost) {
  struct Pixel {
    int32_t x, y;
    char letter;
  };
  struct LargeStep {
    bool imageDrawn;
    std::vector<Pixel> pixels;
  };
  const struct {
    const char* file;
    std::vector<LargeStep> steps;
  } cases[] = {
      // 11620 × 11620: the only image's indices (135 MB) beside the canvas (405 MB).
      {"indices-beside-canvas.gif", {{true, {{0, 0, 'R'}, {1, 0, '.'}}}}},
      // 8800 × 8800: the red image's area saved under disposal 2 (232 MB) beside the canvas and its
      // indices, and put back before the blue pixel is drawn.
      {"saved-beside-canvas.gif", {{true, {{0, 0, 'R'}, {1, 0, '.'}}}, {true, {{0, 0, '.'}, {1, 0, 'B'}}}}},
      // 13377 × 13377: the largest square canvas within the pixel gate, then the green image.
      {"canvas-at-pixel-gate.gif", {{true, {{0, 0, 'R'}, {1, 0, '.'}}}, {true, {{0, 0, 'G'}, {1, 0, '.'}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = readFixture(folder + c.file);
    GifAnimation animation;
    ASSERT_TRUE(animation.open(viewOf(bytes)));
    ASSERT_TRUE(animation.start(canvasBackground));
    int number = 0;
    for (const LargeStep& expected : c.steps) {
      ++number;
      EXPECT_EQ(animation.step().imageDrawn, expected.imageDrawn) << "step " << number;
      const PixelView canvas = animation.canvas();
      for (const Pixel& pixel : expected.pixels) {
        const unsigned char* bgr =
            canvas.pixels + static_cast<size_t>(pixel.y) * canvas.stride + static_cast<size_t>(pixel.x) * 3;
        EXPECT_EQ(letterOf(Rgb{bgr[2], bgr[1], bgr[0]}), pixel.letter)
            << "step " << number << " at " << pixel.x << ", " << pixel.y;
      }
    }
  }
}

// A canvas one row and column past the pixel gate: the header passes, the playing cannot start.
TEST(GifAnimation, ACanvasPastThePixelGateDoesNotStart) {
  const std::string bytes = readFixture(folder + "canvas-past-pixel-gate.gif");
  GifAnimation animation;
  ASSERT_TRUE(animation.open(viewOf(bytes)));
  EXPECT_EQ(animation.width(), 13378);
  EXPECT_EQ(animation.checkFirstImage(), DecodeStatus::tooLarge);
  EXPECT_FALSE(animation.start(canvasBackground));
  EXPECT_FALSE(animation.step().imageDrawn);
  EXPECT_EQ(animation.canvas().pixels, nullptr);
}

TEST(GifAnimation, RefusesWhatTheHeaderRulesRefuse) {
  const char* files[] = {"huge-screen.gif", "largest-screen.gif", "table-to-the-end.gif"};
  for (const char* file : files) {
    const std::string bytes = readFixture(folder + file);
    GifAnimation animation;
    EXPECT_FALSE(animation.open(viewOf(bytes))) << file;
    EXPECT_FALSE(animation.start(canvasBackground)) << file;
    EXPECT_FALSE(animation.step().imageDrawn) << file;
    EXPECT_EQ(animation.canvas().pixels, nullptr) << file;
  }
}

}  // namespace
