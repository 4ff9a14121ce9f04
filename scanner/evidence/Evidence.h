#pragma once
// Evidence of the programs that wrote or edited a file, each piece with where it was found, and the
// summary that a row gives of them: which program saved the file, what camera took it, which
// programs edited it, whether it was edited, and why.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scanner/Limits.h"
#include "scanner/evidence/ProgramRoles.h"

enum class EvidenceKind {
  trace,        // the window's verdict: the first softwareAgent= and the time near it
  history,      // an event of the XMP editing history that names a program
  metadata,     // a metadata field that names a program (Exif Software, XMP CreatorTool, a PNG text chunk...)
  encoder,      // what the compressed data shows of its encoder (a JPEG's tables)
  consistency,  // whether what the file claims of its camera holds against its own data
  content,      // what the picture's own coefficients show of its compressions (--content)
};
const char* kindName(EvidenceKind kind);

// What a piece rests on, for the summary to weigh it against the others.
enum class EvidenceBasis {
  field,          // a field, event or label that names a program
  camera,         // Exif Make and Model
  tables,         // the quantization tables in use, as matched
  statedQuality,  // Photoshop's own record of its setting (resource 0x0406, APP12 Ducky)
  shape,          // the frame, Huffman tables and segments, which name no program alone
};

struct Evidence {
  EvidenceKind kind = EvidenceKind::metadata;
  std::optional<std::string> program;  // trimmed of padding; none where the evidence names none
  std::string detail;                  // the field, or what matched: "Exif Software", "quantization tables: IJG quality 92"
  std::optional<int> quality;          // an encoder's quality where one is known, its scale in `detail`
  std::string when;                    // where the evidence dates itself, as the file writes it
  EvidenceBasis basis = EvidenceBasis::field;
  // Where the reader knows what the program is better than its name does (firmware beside the
  // camera's Make and Model); else the name table says.
  std::optional<ProgramRole> role;
  // A consistency or content piece that finds the picture edited (a camera's claim contradicted,
  // compressed twice).
  bool showsEditing = false;
  // The programs that pieces cut after this one named, each once, that no piece kept names.
  std::vector<std::string> namedInCut;
  bool operator==(const Evidence& other) const {
    return kind == other.kind && program == other.program && detail == other.detail && quality == other.quality &&
           when == other.when && basis == other.basis && role == other.role && showsEditing == other.showsEditing &&
           namedInCut == other.namedInCut;
  }
};

// What a piece's program is: its own role where the reader set one, else the name table's.
ProgramRole roleOf(const Evidence& piece);

// The pieces in their order, each identical piece once, and at most `mostOfAKind` pieces of one kind
// and detail: the last kept is the run's last piece, says in its detail how many more there were
// before it ("N more"), and keeps the names of the programs the cut pieces named.
std::vector<Evidence> withoutRepeats(const std::vector<Evidence>& pieces, size_t mostOfAKind = Limits::piecesOfAKindListed);

// The one answer for a person: an editor named and consistent with the data, a camera's claim
// contradicted or a second compression found ("yes"); only encoders and converters ("re-saved");
// nothing that shows either ("no sign": a missing trace proves nothing).
enum class Edited { yes, resaved, noSign };
const char* editedName(Edited edited);  // "yes", "re-saved", "no sign"

struct EvidenceSummary {
  // The program that saved the file last: the newest claim of the history and the metadata (the last
  // history event, else the first field, unless another's stated time is newer), unless the tables
  // show it re-encoded since; else the camera, else the tables' encoder, else the trace.
  std::optional<std::string> savedBy;
  std::optional<EvidenceKind> savedByKind;
  // The camera or phone that Exif names, with its firmware where Exif Software gives it.
  std::optional<std::string> device;
  // Every distinct program that the history and the metadata name, in the order first named; no device.
  std::vector<std::string> editedBy;
  Edited edited = Edited::noSign;
  // One line, at most Limits::whyBytes: the piece that gave `savedBy`, how the tables bear on it, what
  // decided `edited`, and the other programs named.
  std::string why;
};


EvidenceSummary summarize(const std::vector<Evidence>& pieces);
