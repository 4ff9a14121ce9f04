/*
 * Tells whether a JPEG's quantization tables are the standard's example tables scaled by libjpeg's
 * formula, and at which quality. Each matcher first splits the tables in use into the first
 * component's and the others, then compares them with tables computed for qualities 1 to 100, with
 * and without the clamp to 255. The rewrite matcher takes up only what the exact comparison
 * refuses, trying separate qualities first and transposed tables after that. The split yields
 * pointers obtained from the caller's set, so they are used only within the call.
 */
#include "scanner/evidence/IjgQuality.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// ITU-T T.81 Annex K.1, Table K.1: luminance quantization table.
constexpr QuantValues luminance = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99};

// ITU-T T.81 Annex K.1, Table K.2: chrominance quantization table.
constexpr QuantValues chrominance = {
    17, 18, 24, 47, 99, 99, 99, 99,  //
    18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99,  //
    47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99};

// The luminance table (the first component's) and the others, each once.
bool splitTables(const QuantTableSet& inUse, const QuantTable*& luma, std::vector<const QuantTable*>& chroma) {
  if (inUse.componentTable.empty()) return false;
  luma = inUse.byId(inUse.componentTable[0]);
  if (!luma) return false;
  for (uint8_t id : inUse.componentTable) {
    const QuantTable* table = inUse.byId(id);
    if (!table) return false;
    // Compared by address, so components that share a table id add it once: ids 0, 1, 1 leave one
    // chroma table, and 0, 0, 0 leave none.
    if (table != luma && std::find(chroma.begin(), chroma.end(), table) == chroma.end()) chroma.push_back(table);
  }
  return true;
}

long distance(const QuantValues& a, const QuantValues& b) {
  long sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::labs(long{a[i]} - long{b[i]});
  return sum;
}

}  // namespace

const QuantValues& annexLuminanceTable() { return luminance; }
const QuantValues& annexChrominanceTable() { return chrominance; }

QuantValues ijgTable(const QuantValues& base, int quality, bool baselineClamp) {
  quality = std::clamp(quality, 1, 100);
  // A percentage in whole numbers: quality 75 gives 50, so 16 becomes (16 * 50 + 50) / 100 = 8,
  // and quality 30 gives 166. At quality 100 the scale is 0, and the lower bound of 1 below keeps
  // a divisor from becoming 0.
  const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  const long most = baselineClamp ? 255 : 32767;
  QuantValues table{};
  for (size_t i = 0; i < base.size(); ++i)
    table[i] = static_cast<uint16_t>(std::clamp((base[i] * scale + 50) / 100, 1L, most));
  return table;
}

namespace {

// Every file is compared with every quality's tables: they are computed once, on first use.
struct ScaledTables {
  // Index 0 is neither filled nor read, so that a quality is its own index.
  QuantValues luminance[101][2], chrominance[101][2];  // by quality, then clamp
  ScaledTables() {
    for (int quality = 1; quality <= 100; ++quality)
      for (bool clamp : {false, true}) {
        // The :: reaches the base tables, which the members of the same name hide here.
        luminance[quality][clamp] = ijgTable(::luminance, quality, clamp);
        chrominance[quality][clamp] = ijgTable(::chrominance, quality, clamp);
      }
  }
};

const ScaledTables& scaledTables() {
  static const ScaledTables tables;
  return tables;
}

std::vector<IjgSetting> settingsMatching(const QuantTable& luma, const std::vector<const QuantTable*>& chroma) {
  std::vector<IjgSetting> settings;
  const ScaledTables& scaled = scaledTables();
  for (int quality = 1; quality <= 100; ++quality)
    for (bool clamp : {false, true}) {
      // From quality 24 up no scaled value passes 255 (121 gives 252 at scale 208), so both clamps
      // match and two settings come back. At quality 10 the same 121 gives 605 or 255, so at most
      // one of them matches.
      if (luma.values != scaled.luminance[quality][clamp]) continue;
      const QuantValues& chromaTable = scaled.chrominance[quality][clamp];
      if (std::all_of(chroma.begin(), chroma.end(), [&](const QuantTable* t) { return t->values == chromaTable; }))
        settings.push_back({quality, clamp});
    }
  return settings;
}

}  // namespace

std::vector<IjgSetting> ijgSettingsMatching(const QuantTableSet& inUse) {
  const QuantTable* luma = nullptr;
  std::vector<const QuantTable*> chroma;
  if (!splitTables(inUse, luma, chroma)) return {};
  return settingsMatching(*luma, chroma);
}

IjgMatch matchIjgQuality(const QuantTableSet& inUse) {
  IjgMatch match;
  const QuantTable* luma = nullptr;
  std::vector<const QuantTable*> chroma;
  if (!splitTables(inUse, luma, chroma)) {
    match.detail = "quantization tables: none in use";
    return match;
  }
  const std::vector<IjgSetting> settings = settingsMatching(*luma, chroma);
  if (!settings.empty()) {
    match.quality = settings.front().quality;
    if (settings.size() == 1) match.baselineClamp = settings.front().baselineClamp;
    match.detail = "quantization tables: IJG quality " + std::to_string(*match.quality);
    if (match.baselineClamp) match.detail += *match.baselineClamp ? ", baseline clamp" : ", no baseline clamp";
    return match;
  }
  long nearest = std::numeric_limits<long>::max();
  for (int quality = 1; quality <= 100; ++quality) {
    // An 8-bit table cannot hold more than 255, so it is measured against the clamped tables, a
    // 16-bit one against the unclamped. The strict comparison keeps the lower quality on a tie,
    // and the first round sets the estimate that is read after the loop.
    const long d = distance(luma->values, scaledTables().luminance[quality][!luma->sixteenBit]);
    if (d < nearest) {
      nearest = d;
      match.estimatedQuality = quality;
    }
  }
  match.detail = "quantization tables: not IJG's; nearest IJG luminance table: quality " +
                 std::to_string(*match.estimatedQuality);
  return match;
}

namespace {

// Index 1 (row 0, column 1) goes to index 8. Transposing twice gives the values back, so a stored
// table is turned and then compared with the ordinary IJG tables. The standard's chrominance table
// is symmetric, so only the luminance table can reveal the turn.
QuantValues transposedValues(const QuantValues& values) {
  QuantValues out{};
  for (size_t row = 0; row < 8; ++row)
    for (size_t column = 0; column < 8; ++column) out[column * 8 + row] = values[row * 8 + column];
  return out;
}

// The quality whose table of `base` (with the clamp given) `values` is, for each clamp where one is.
std::vector<IjgSetting> qualitiesOf(const QuantValues& values, bool chroma) {
  std::vector<IjgSetting> found;
  const ScaledTables& scaled = scaledTables();
  for (int quality = 1; quality <= 100; ++quality)
    for (bool clamp : {false, true})
      if (values == (chroma ? scaled.chrominance : scaled.luminance)[quality][clamp]) found.push_back({quality, clamp});
  return found;
}

// A quality for the luminance table and one for every chrominance table, with one clamp for all.
std::optional<std::pair<int, int>> qualities(const QuantValues& luma, const std::vector<QuantValues>& chroma) {
  for (const IjgSetting& l : qualitiesOf(luma, false)) {
    // With no other table the luminance quality stands for both, which keeps the detail text to
    // one number.
    if (chroma.empty()) return std::make_pair(l.quality, l.quality);
    for (const IjgSetting& c : qualitiesOf(chroma.front(), true)) {
      if (c.baselineClamp != l.baselineClamp) continue;
      if (std::all_of(chroma.begin(), chroma.end(), [&](const QuantValues& v) { return v == chroma.front(); }))
        return std::make_pair(l.quality, c.quality);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<IjgRewrite> matchIjgRewrite(const QuantTableSet& inUse) {
  const QuantTable* luma = nullptr;
  std::vector<const QuantTable*> chroma;
  // Tables that match a single quality as they stand need no rewrite to explain them, so they end
  // here, as does a set without tables.
  if (!splitTables(inUse, luma, chroma) || !settingsMatching(*luma, chroma).empty()) return std::nullopt;
  std::vector<QuantValues> chromaValues, chromaTransposed;
  for (const QuantTable* table : chroma) {
    chromaValues.push_back(table->values);
    chromaTransposed.push_back(transposedValues(table->values));
  }
  IjgRewrite rewrite;
  std::optional<std::pair<int, int>> found = qualities(luma->values, chromaValues);
  if (!found || found->first == found->second) {
    // Equal qualities are accepted here, since the transposition alone sets the tables apart;
    // unequal ones mean that both changes apply, and the detail then tells both.
    found = qualities(transposedValues(luma->values), chromaTransposed);
    rewrite.transposed = true;
  }
  if (!found) return std::nullopt;
  rewrite.luminanceQuality = found->first;
  rewrite.chrominanceQuality = found->second;
  rewrite.detail = "quantization tables: IJG quality " + std::to_string(found->first);
  if (found->second != found->first) rewrite.detail += " luminance, " + std::to_string(found->second) + " chrominance";
  if (rewrite.transposed) rewrite.detail += ", transposed (a lossless rotation or transposition, as jpegtran's)";
  return rewrite;
}
