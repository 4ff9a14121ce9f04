#pragma once
// The histograms of a JPEG's luminance DCT coefficients, mode by mode, read through libjpeg's
// jpeg_read_coefficients: the quantized integers as the file holds them, never decoded to pixels.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The low-frequency AC modes that are counted, in zigzag order: (0,1) (1,0) (2,0) (1,1) (0,2) ...
// A first compression's step is widest against the second's in these, and they hold the most
// non-zero coefficients.
constexpr int countedModes = 9;


struct ModeHistogram {
  int naturalIndex = 0;   // the mode's place in the 8x8 block, row-major
  int step = 0;           // the file's quantization step for it
  // counts[m] is the number of blocks whose coefficient is m or -m, for m from 0 to counts.size()-1;
  // larger magnitudes are left out.
  std::vector<uint32_t> counts;
};

struct CoefficientHistograms {
  uint64_t blocks = 0;                     // luminance blocks counted
  std::array<uint16_t, 64> luminanceSteps{};  // natural order
  std::vector<ModeHistogram> modes;
};

// Nothing where libjpeg cannot read the coefficients (the reason in `problem`), or where the frame
// is not an 8-bit picture with a first component.
std::optional<CoefficientHistograms> readCoefficientHistograms(std::string_view jpeg, int largestMagnitude,
                                                               std::string& problem);
