#pragma once
// Evidence of the programs that wrote or edited a file, each piece with where it was found, and the
// summary that a row gives of them: which program saved the file, which programs edited it, and why.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class EvidenceKind {
  trace,     // the window's verdict: the first softwareAgent= and the time near it
  history,   // an event of the XMP editing history that names a program
  metadata,  // a metadata field that names a program (Exif Software, XMP CreatorTool, a PNG text chunk...)
  encoder,   // what the compressed data shows of its encoder (a JPEG's tables)
  content,   // what the picture's own coefficients show of its compressions (--content)
};
const char* kindName(EvidenceKind kind);

struct Evidence {
  EvidenceKind kind = EvidenceKind::metadata;
  std::optional<std::string> program;  // as the file writes it; none where the evidence names none
  std::string detail;                  // the field, or what matched: "Exif Software", "quantization tables: IJG quality 92"
  std::optional<int> quality;          // an encoder's quality where one is known, its scale in `detail`
  std::string when;                    // where the evidence dates itself, as the file writes it
  bool operator==(const Evidence& other) const {
    return kind == other.kind && program == other.program && detail == other.detail && quality == other.quality &&
           when == other.when;
  }
};

// The pieces in their order, each identical piece once, and at most `mostOfAKind` pieces of one kind
// and detail: the last kept is the run's last piece and says in its detail how many more there were
// before it ("N more").
std::vector<Evidence> withoutRepeats(const std::vector<Evidence>& pieces, size_t mostOfAKind = 100);

struct EvidenceSummary {
  // The program that saved the file last: the last history event that names one, in the history's
  // order; else the first metadata field, in the file's order; else the encoder; else the trace.
  std::optional<std::string> savedBy;
  std::optional<EvidenceKind> savedByKind;
  // Every distinct program that the history and the metadata name, in the order first named.
  std::vector<std::string> editedBy;
  // The kind and the field that gave `savedBy`, and the other programs named, where there are any:
  // "history: XMP history softwareAgent; also named: GIMP 2.10 (Exif Software), IJG libjpeg (encoder)".
  std::string why;
};

EvidenceSummary summarize(const std::vector<Evidence>& pieces);
