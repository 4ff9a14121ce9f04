#pragma once
// Whether a JPEG was compressed at least twice, from the periodic traces that an earlier, coarser
// quantization leaves in the histograms of the last one's DCT coefficients (Lukáš and Fridrich,
// "Estimation of primary quantization matrix in double compressed JPEG images", DFRWS 2003; the
// histogram model after Bianchi and Piva, "Image forgery localization via block-grained analysis of
// JPEG artifacts", IEEE TIFS 2012). A first save at the same or a higher quality than the last
// leaves no such trace, so a picture without one is never called single.
#include <optional>
#include <string>
#include <string_view>

#include "scanner/evidence/CoefficientHistograms.h"
#include "scanner/evidence/Evidence.h"

enum class CompressionCount { twice, noSign, undetermined };

struct DoubleCompressionFinding {
  CompressionCount count = CompressionCount::undetermined;
  // The IJG quality whose luminance table best explains the traces, where they were found.
  std::optional<int> earlierQuality;
  // The log-likelihood ratio of the best earlier quality against a single compression, per block;
  // the decision's threshold is `doubleCompressionThreshold`.
  double evidencePerBlock = 0;
  std::string reason;  // why it is undetermined
};

// Above the largest ratio of any single compression in the training half of the generated pictures
// (0.166; scripts/double-compression-figures.sh), with a margin.
constexpr double doubleCompressionThreshold = 0.2;

DoubleCompressionFinding findDoubleCompression(const CoefficientHistograms& histograms);
DoubleCompressionFinding findDoubleCompression(std::string_view jpeg);

// The piece of kind `content` that a row gives of the finding.
Evidence contentEvidence(const DoubleCompressionFinding& finding);
