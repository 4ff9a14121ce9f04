#include "scanner/evidence/DoubleCompression.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "scanner/Problems.h"
#include "scanner/evidence/IjgQuality.h"

namespace {

// The dequantized values compared reach this far: beyond it the few coefficients carry little of
// the period, and the Laplacian fits the tail worst.
constexpr double largestValue = 120;
constexpr int largestMagnitude = 255;
// Fewer blocks than this (a 128 x 128 picture) give histograms too thin to tell a period from noise.
constexpr uint64_t fewestBlocks = 256;
// An earlier quality is weighed only where at least this many modes had a coarser step then.
constexpr int fewestCoarserModes = 3;
// Earlier saves below this are not looked for: their steps pass the values compared.
constexpr int lowestEarlierQuality = 20;

// The rate of the Laplacian of the unquantized coefficients, tried on a grid (per unit of value).
std::vector<double> ratesTried() {
  std::vector<double> rates;
  for (double rate = 0.005; rate < 2.0; rate *= 1.25) rates.push_back(rate);
  return rates;
}
// The rounding noise that the decompression to 8-bit pixels and the colour conversions add to each
// coefficient between the two quantizations, in units of value.
constexpr double noisesTried[] = {0.7, 1.3};

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The share of |x| that falls in [low, high) for x Laplacian of `rate`.
double laplacianMass(double low, double high, double rate) {
  low = std::max(low, 0.0);
  if (high <= low) return 0;
  return std::exp(-rate * low) - std::exp(-rate * high);
}

// The log-likelihood of the counts 1..last under a model of magnitudes' probabilities, taken
// conditionally on a magnitude in 1..last: a single compression's zeros are fitted worst by a
// Laplacian, and they hold no period.
double conditionalLogLikelihood(const std::vector<uint32_t>& counts, const std::vector<double>& probability, int last) {
  double total = 0, likelihood = 0;
  for (int m = 1; m <= last; ++m) total += probability[m];
  if (total <= 0) return -1e300;
  for (int m = 1; m <= last; ++m)
    if (counts[m] != 0) likelihood += counts[m] * std::log(std::max(probability[m] / total, 1e-300));
  return likelihood;
}

struct SingleFit {
  double logLikelihood = -1e300, rate = 0;
};

SingleFit fitSingle(const ModeHistogram& mode, int last, const std::vector<double>& rates) {
  const double q2 = mode.step;
  std::vector<double> probability(static_cast<size_t>(last) + 1);
  SingleFit best;
  for (const double rate : rates) {
    for (int m = 1; m <= last; ++m) probability[m] = laplacianMass((m - 0.5) * q2, (m + 0.5) * q2, rate);
    const double likelihood = conditionalLogLikelihood(mode.counts, probability, last);
    if (likelihood > best.logLikelihood) best = {likelihood, rate};
  }
  return best;
}

// The double model's rates: near the single fit's, since a second quantization keeps the spread.
std::vector<double> ratesNear(double rate) {
  std::vector<double> rates;
  for (double factor = 0.6; factor < 1.7; factor *= 1.15) rates.push_back(rate * factor);
  return rates;
}

// Quantized first with step q1, dequantized, disturbed by rounding noise, and quantized again with
// the file's step: the magnitudes' probabilities gather where k * q1 / q2 rounds, with gaps between.
double doubleLogLikelihood(const ModeHistogram& mode, int q1, int last, const std::vector<double>& rates) {
  const double q2 = mode.step;
  std::vector<double> probability(static_cast<size_t>(last) + 1);
  double best = -1e300;
  const int lastLevel = static_cast<int>(std::ceil((last + 1) * q2 / q1)) + 1;
  for (const double noise : noisesTried) {
    // Where each first level's value lands, the same for every rate.
    std::vector<std::vector<std::pair<int, double>>> landing(static_cast<size_t>(lastLevel) + 1);
    for (int k = 0; k <= lastLevel; ++k) {
      const double value = k * static_cast<double>(q1);
      const int from = std::max(1, static_cast<int>(std::floor((value - 4 * noise) / q2 - 0.5)));
      const int to = std::min(last, static_cast<int>(std::ceil((value + 4 * noise) / q2 + 0.5)));
      for (int m = from; m <= to; ++m) {
        double share = normalCdf(((m + 0.5) * q2 - value) / noise) - normalCdf(((m - 0.5) * q2 - value) / noise);
        // A value near zero may round to either sign; its magnitude counts both.
        share += normalCdf(((m + 0.5) * q2 + value) / noise) - normalCdf(((m - 0.5) * q2 + value) / noise);
        if (share > 0) landing[k].push_back({m, share});
      }
    }
    for (const double rate : rates) {
      std::fill(probability.begin(), probability.end(), 1e-12);
      for (int k = 0; k <= lastLevel; ++k) {
        const double weight = laplacianMass(k == 0 ? 0 : (k - 0.5) * q1, (k + 0.5) * q1, rate);
        for (const auto& [m, share] : landing[k]) probability[m] += weight * share;
      }
      best = std::max(best, conditionalLogLikelihood(mode.counts, probability, last));
    }
  }
  return best;
}

}  // namespace

DoubleCompressionFinding findDoubleCompression(const CoefficientHistograms& histograms) {
  DoubleCompressionFinding finding;
  if (histograms.blocks < fewestBlocks) {
    finding.reason = problemText(Problem::contentTooFewBlocks);
    return finding;
  }
  const std::vector<double> rates = ratesTried();
  std::vector<int> lastBin(histograms.modes.size());
  std::vector<SingleFit> single(histograms.modes.size());
  for (size_t i = 0; i < histograms.modes.size(); ++i) {
    const ModeHistogram& mode = histograms.modes[i];
    if (mode.step == 0) {
      finding.reason = problemText(Problem::contentZeroStep);
      return finding;
    }
    lastBin[i] = std::min(largestMagnitude, static_cast<int>(largestValue / mode.step));
    if (lastBin[i] >= 2) single[i] = fitSingle(mode, lastBin[i], rates);
  }
  // Each mode's ratio for each first step, computed once: many qualities share a step.
  std::vector<std::map<int, double>> ratioOfStep(histograms.modes.size());
  double bestRatio = 0;
  std::optional<int> bestQuality;
  bool anyWeighed = false;
  for (int quality = lowestEarlierQuality; quality <= 99; ++quality) {
    const QuantValues table = ijgTable(annexLuminanceTable(), quality, true);
    int coarser = 0;
    double ratio = 0;
    for (size_t i = 0; i < histograms.modes.size(); ++i) {
      const ModeHistogram& mode = histograms.modes[i];
      const int q1 = table[static_cast<size_t>(mode.naturalIndex)];
      if (q1 <= mode.step || lastBin[i] < 2 || q1 > largestValue) continue;
      ++coarser;
      auto known = ratioOfStep[i].find(q1);
      if (known == ratioOfStep[i].end())
        known = ratioOfStep[i].emplace(q1, doubleLogLikelihood(mode, q1, lastBin[i], ratesNear(single[i].rate)) - single[i].logLikelihood).first;
      ratio += known->second;
    }
    if (coarser < fewestCoarserModes) continue;
    anyWeighed = true;
    // Neighbouring qualities often share these modes' steps: the highest of them is named.
    if (ratio > 0 && ratio >= bestRatio) {
      bestRatio = ratio;
      bestQuality = quality;
    }
  }
  if (!anyWeighed) {
    finding.reason = problemText(Problem::contentNoCoarserQuality);
    return finding;
  }
  finding.evidencePerBlock = bestRatio / static_cast<double>(histograms.blocks);
  if (finding.evidencePerBlock > doubleCompressionThreshold) {
    finding.count = CompressionCount::twice;
    finding.earlierQuality = bestQuality;
  } else {
    finding.count = CompressionCount::noSign;
  }
  return finding;
}

DoubleCompressionFinding findDoubleCompression(std::string_view jpeg) {
  std::string problem;
  const std::optional<CoefficientHistograms> histograms = readCoefficientHistograms(jpeg, largestMagnitude, problem);
  if (!histograms) {
    DoubleCompressionFinding finding;
    finding.reason = problemText(Problem::contentNotRead, problem);
    return finding;
  }
  return findDoubleCompression(*histograms);
}

Evidence contentEvidence(const DoubleCompressionFinding& finding) {
  Evidence piece;
  piece.kind = EvidenceKind::content;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.3f", finding.evidencePerBlock);
  switch (finding.count) {
    case CompressionCount::twice:
      piece.detail = "DCT histograms: compressed at least twice; an earlier save near IJG quality " +
                     std::to_string(*finding.earlierQuality) + " (log-likelihood ratio " + ratio + " a block)";
      piece.quality = finding.earlierQuality;
      piece.showsEditing = true;  // a picture saved again after a coarser save was opened and saved again
      break;
    case CompressionCount::noSign:
      piece.detail = std::string("DCT histograms: no sign of a second compression (log-likelihood ratio ") + ratio +
                     " a block; an earlier save at the same or a higher quality would leave none)";
      break;
    case CompressionCount::undetermined:
      piece.detail = "DCT histograms: undetermined (" + finding.reason + ")";
      break;
  }
  return piece;
}
