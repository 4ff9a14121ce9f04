#include "scanner/evidence/Evidence.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

const char* kindName(EvidenceKind kind) {
  switch (kind) {
    case EvidenceKind::trace: return "trace";
    case EvidenceKind::history: return "history";
    case EvidenceKind::metadata: return "metadata";
    case EvidenceKind::encoder: return "encoder";
    case EvidenceKind::content: return "content";
  }
  return "metadata";
}

std::vector<Evidence> withoutRepeats(const std::vector<Evidence>& pieces, size_t mostOfAKind) {
  std::vector<Evidence> kept;
  // A file may hold tens of thousands of pieces (comment segments): each is looked up, not searched for.
  std::set<std::tuple<EvidenceKind, std::optional<std::string>, std::string, std::optional<int>, std::string>> given;
  std::map<std::pair<EvidenceKind, std::string>, size_t> seen;  // distinct pieces of each kind and detail
  std::map<std::pair<EvidenceKind, std::string>, size_t> lastKept;
  for (const Evidence& piece : pieces) {
    if (!given.emplace(piece.kind, piece.program, piece.detail, piece.quality, piece.when).second) continue;
    const auto key = std::make_pair(piece.kind, piece.detail);
    // Past the limit the run's newest piece takes the last place: a history's last event names who
    // saved the file, and the summary is read from the pieces kept.
    if (++seen[key] > mostOfAKind) {
      kept[lastKept[key]] = piece;
      continue;
    }
    lastKept[key] = kept.size();
    kept.push_back(piece);
  }
  for (const auto& [key, count] : seen)
    if (count > mostOfAKind) kept[lastKept[key]].detail += " (" + std::to_string(count - mostOfAKind) + " more)";
  return kept;
}

namespace {

const Evidence* lastNaming(const std::vector<Evidence>& pieces, EvidenceKind kind) {
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
    if (piece->kind == kind && piece->program) return &*piece;
  return nullptr;
}

const Evidence* firstNaming(const std::vector<Evidence>& pieces, EvidenceKind kind) {
  for (const Evidence& piece : pieces)
    if (piece.kind == kind && piece.program) return &piece;
  return nullptr;
}

}  // namespace

EvidenceSummary summarize(const std::vector<Evidence>& pieces) {
  EvidenceSummary summary;
  const Evidence* saving = lastNaming(pieces, EvidenceKind::history);
  if (!saving) saving = firstNaming(pieces, EvidenceKind::metadata);
  if (!saving) saving = firstNaming(pieces, EvidenceKind::encoder);
  if (!saving) saving = firstNaming(pieces, EvidenceKind::trace);
  for (const Evidence& piece : pieces) {
    const bool edits = piece.kind == EvidenceKind::history || piece.kind == EvidenceKind::metadata;
    if (edits && piece.program &&
        std::find(summary.editedBy.begin(), summary.editedBy.end(), *piece.program) == summary.editedBy.end())
      summary.editedBy.push_back(*piece.program);
  }
  if (!saving) return summary;
  summary.savedBy = saving->program;
  summary.savedByKind = saving->kind;
  summary.why = std::string(kindName(saving->kind)) + ": " + saving->detail;
  // Where the other sources name other programs, the row says so beside its answer: each program once,
  // with the field that names it, or only "encoder" for what the tables show.
  std::vector<std::string> others, named;
  for (const Evidence& piece : pieces) {
    if (!piece.program || *piece.program == *saving->program || piece.kind == EvidenceKind::trace) continue;
    if (std::find(named.begin(), named.end(), *piece.program) != named.end()) continue;
    named.push_back(*piece.program);
    others.push_back(*piece.program + " (" + (piece.kind == EvidenceKind::encoder ? "encoder" : piece.detail) + ")");
  }
  for (size_t i = 0; i < others.size(); ++i) summary.why += (i == 0 ? "; also named: " : ", ") + others[i];
  return summary;
}
