#pragma once
// The IJG family's tables (libjpeg, libjpeg-turbo and the programs built on them): the example tables
// of the JPEG standard scaled by the IJG quality formula. Computed for each quality when asked, never
// stored, and compared with the tables that a file's components use.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/evidence/QuantTables.h"

using QuantValues = std::array<uint16_t, 64>;

// ITU-T T.81 Annex K.1, Table K.1 (luminance) and Table K.2 (chrominance), in natural order.
const QuantValues& annexLuminanceTable();
const QuantValues& annexChrominanceTable();

// libjpeg's jpeg_quality_scaling and jpeg_add_quant_table: the table that quality 1 to 100 gives,
// with values at most 255 when `baselineClamp` (cjpeg -baseline) and at most 32767 without.
QuantValues ijgTable(const QuantValues& base, int quality, bool baselineClamp);

struct IjgSetting {
  int quality = 0;
  bool baselineClamp = false;
  bool operator==(const IjgSetting& other) const {
    return quality == other.quality && baselineClamp == other.baselineClamp;
  }
};

struct IjgMatch {
  // The quality at which every table in use is IJG's, when there is one.
  std::optional<int> quality;
  // Whether the tables hold only with the baseline clamp (true), only without it (false), or either
  // way, as at every quality whose tables have no value above 255 (nothing).
  std::optional<bool> baselineClamp;
  // Otherwise the quality whose luminance table is nearest, by the sum of the values' differences;
  // nothing when there is no table to compare.
  std::optional<int> estimatedQuality;
  std::string detail;  // "quantization tables: IJG quality 92"
};

// Every setting whose tables equal those in use: the first component's table against the luminance
// table, every other table against the chrominance table.
std::vector<IjgSetting> ijgSettingsMatching(const QuantTableSet& inUse);

IjgMatch matchIjgQuality(const QuantTableSet& inUse);

// Tables of libjpeg's formula that a later program laid out anew without decoding the picture:
// every table transposed (jpegtran -rotate 90, -transpose), or a quality of its own for the luminance
// and the chrominance tables (cjpeg -quality 80,60). Nothing where the tables are neither.
struct IjgRewrite {
  int luminanceQuality = 0;
  int chrominanceQuality = 0;
  bool transposed = false;
  std::string detail;  // "quantization tables: IJG quality 75, transposed"
};
std::optional<IjgRewrite> matchIjgRewrite(const QuantTableSet& inUse);
