#include "scanner/evidence/Evidence.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "scanner/Limits.h"
#include "scanner/evidence/EncoderSignatures.h"
#include "scanner/text/Folded.h"

const char* kindName(EvidenceKind kind) {
  switch (kind) {
    case EvidenceKind::trace: return "trace";
    case EvidenceKind::history: return "history";
    case EvidenceKind::metadata: return "metadata";
    case EvidenceKind::encoder: return "encoder";
    case EvidenceKind::consistency: return "consistency";
    case EvidenceKind::content: return "content";
  }
  return "metadata";
}

const char* editedName(Edited edited) {
  switch (edited) {
    case Edited::yes: return "yes";
    case Edited::resaved: return "re-saved";
    case Edited::noSign: break;
  }
  return "no sign";
}

ProgramRole roleOf(const Evidence& piece) {
  if (piece.role) return *piece.role;
  if (!piece.program) return ProgramRole::unknown;
  const KnownProgram* known = knownProgram(*piece.program);
  return known ? known->role : ProgramRole::unknown;
}

std::vector<Evidence> withoutRepeats(const std::vector<Evidence>& pieces, size_t mostOfAKind) {
  std::vector<Evidence> kept;
  // A file may hold tens of thousands of pieces (comment segments): each is looked up, not searched for.
  std::set<std::tuple<EvidenceKind, std::optional<std::string>, std::string, std::optional<int>, std::string>> given;
  std::map<std::pair<EvidenceKind, std::string>, size_t> seen;  // distinct pieces of each kind and detail
  std::map<std::pair<EvidenceKind, std::string>, size_t> lastKept;
  std::map<std::pair<EvidenceKind, std::string>, std::vector<std::string>> cutNames;  // in the order cut
  for (const Evidence& piece : pieces) {
    if (!given.emplace(piece.kind, piece.program, piece.detail, piece.quality, piece.when).second) continue;
    const auto key = std::make_pair(piece.kind, piece.detail);
    // Past the limit the run's newest piece takes the last place: a history's last event names who
    // saved the file, and the summary is read from the pieces kept.
    if (++seen[key] > mostOfAKind) {
      Evidence& last = kept[lastKept[key]];
      if (last.program) cutNames[key].push_back(*last.program);
      last = piece;
      continue;
    }
    lastKept[key] = kept.size();
    kept.push_back(piece);
  }
  std::set<std::string> namedByKept;
  for (const Evidence& piece : kept)
    if (piece.program) namedByKept.insert(*piece.program);
  for (const auto& [key, count] : seen) {
    if (count <= mostOfAKind) continue;
    Evidence& last = kept[lastKept[key]];
    last.detail += " (" + std::to_string(count - mostOfAKind) + " more)";
    // Every program the cut pieces named stays known to the summary, each once.
    std::set<std::string> listed;
    for (const std::string& name : cutNames[key])
      if (!namedByKept.count(name) && listed.insert(name).second) last.namedInCut.push_back(name);
  }
  return kept;
}

namespace {

const char* const tablesPrefix = "quantization tables: ";

// Cut at a character's start, never inside one.
std::string cutText(const std::string& text, size_t most) {
  if (text.size() <= most) return text;
  size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

// A time as a file states it, Exif's "2024:05:06 07:08:09" and XMP's ISO 8601 "2024-05-06T07:08:09.25+02:00"
// (or "2024-05-06T07:08Z", "2024-05-06") alike: its digits from the year to the seconds at most, the
// fraction left out, and its zone where it gives one.
struct StatedTime {
  std::string digits;               // "20240506070809": 8, 10, 12 or 14 of them
  std::optional<int> zoneMinutes;   // east of UTC
};

std::optional<StatedTime> statedTime(const std::string& when) {
  StatedTime time;
  bool fraction = false;
  for (size_t i = 0; i < when.size(); ++i) {
    const char c = when[i];
    if (c == 'Z' && time.digits.size() >= 10) {
      time.zoneMinutes = 0;
      break;
    }
    // A sign after the date begins the zone: "+02:00", "-0530", "+02".
    if ((c == '+' || c == '-') && time.digits.size() >= 10) {
      int hours = 0, minutes = 0, count = 0;
      for (size_t j = i + 1; j < when.size() && count < 4; ++j) {
        if (when[j] == ':') continue;
        if (when[j] < '0' || when[j] > '9') break;
        (count < 2 ? hours : minutes) = (count < 2 ? hours : minutes) * 10 + (when[j] - '0');
        ++count;
      }
      if (count == 2 || count == 4) time.zoneMinutes = (c == '-' ? -1 : 1) * (hours * 60 + minutes);
      break;
    }
    if (c == '.' && time.digits.size() >= 12) fraction = true;
    if (c >= '0' && c <= '9' && !fraction && time.digits.size() < 14) time.digits += c;
  }
  if (time.digits.size() < 8 || time.digits.size() % 2 != 0) return std::nullopt;
  return time;
}

int64_t number(std::string_view digits) {
  int64_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Seconds since 1970 in UTC of a time that gives its zone and at least its minutes (days from the
// proleptic Gregorian calendar, as in Howard Hinnant's "chrono-Compatible Low-Level Date Algorithms").
int64_t utcSeconds(const StatedTime& time) {
  const std::string_view d = time.digits;
  int64_t year = number(d.substr(0, 4));
  const int64_t month = number(d.substr(4, 2)), day = number(d.substr(6, 2));
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t days = era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
  const int64_t seconds = d.size() >= 14 ? number(d.substr(12, 2)) : 0;
  return days * 86400 + number(d.substr(8, 2)) * 3600 + number(d.substr(10, 2)) * 60 + seconds - *time.zoneMinutes * 60;
}

// Whether `a` is later than `b`. Where both give their zones they are compared in UTC; else as the
// clock showed them (Exif's own times give no zone), and as far as the less precise one goes: a date
// is no later than a time on that day.
bool isLater(const StatedTime& a, const StatedTime& b) {
  if (a.zoneMinutes && b.zoneMinutes && a.digits.size() >= 12 && b.digits.size() >= 12) return utcSeconds(a) > utcSeconds(b);
  const size_t common = std::min(a.digits.size(), b.digits.size());
  return a.digits.compare(0, common, b.digits, 0, common) > 0;
}

// What a tables piece says the tables are: "IJG quality 91", "Adobe Photoshop's Save As quality 8".
std::string tablesText(const Evidence& tables) {
  std::string setting = tables.detail.rfind(tablesPrefix, 0) == 0 ? tables.detail.substr(std::string(tablesPrefix).size())
                                                                   : tables.detail;
  if (!tables.program || *tables.program == "IJG libjpeg" || *tables.program == "jpegtran") return setting;
  return *tables.program + "'s " + setting;
}

struct Tables {
  bool read = false;                     // some piece tells what the tables are
  const Evidence* ijg = nullptr;         // libjpeg's formula, however laid out
  std::vector<const Evidence*> matches;  // the signature table's programs
};

Tables tablesOf(const std::vector<Evidence>& pieces) {
  Tables tables;
  for (const Evidence& piece : pieces) {
    if (piece.basis != EvidenceBasis::tables) continue;
    tables.read = true;
    if (!piece.program) continue;
    const KnownProgram* known = knownProgram(*piece.program);
    if (known && known->tables == TablesWritten::ijg && piece.quality && !tables.ijg)
      tables.ijg = &piece;
    else
      tables.matches.push_back(&piece);
  }
  return tables;
}

// Photoshop's own record of its setting: "Save As quality 8", or "Save for Web quality 60".
std::string statedSetting(const Evidence& stated) {
  const bool saveAs = stated.detail.find("0x0406") != std::string::npos;
  return std::string(saveAs ? "Save As quality " : "Save for Web quality ") + std::to_string(stated.quality.value_or(-1));
}

std::string statedText(const Evidence& stated) {
  const bool saveAs = stated.detail.find("0x0406") != std::string::npos;
  return saveAs ? "its Save As " + std::to_string(stated.quality.value_or(-1)) + " resource stays"
                : "its Save for Web " + std::to_string(stated.quality.value_or(-1)) + " record stays";
}

// rewritten: the tables are the program's own, laid out anew by a lossless transform since.
enum class Fit { agree, rewritten, stale, undecided, noTables };
struct Judgement {
  Fit fit = Fit::noTables;
  std::string text;
};

// Whether the tables are those that `program` writes, where what it writes is known.
Judgement judge(const std::string& program, const Tables& tables, const std::vector<const Evidence*>& stated) {
  if (!tables.read) return {};
  const KnownProgram* known = knownProgram(program);
  const std::string shown = cutText(program, Limits::programNameBytes);
  const std::string found = tables.ijg                ? tablesText(*tables.ijg)
                            : !tables.matches.empty() ? tablesText(*tables.matches.front())
                                                      : "not known";
  if (!known || known->tables == TablesWritten::unknown) return {Fit::undecided, ""};
  for (const Evidence* match : tables.matches)
    if (startsFolded(*match->program, known->namePrefix))
      return {Fit::agree, "the tables agree (" + tablesText(*match) + ")"};
  if (known->tables == TablesWritten::ijg) {
    if (tables.ijg && *tables.ijg->program == "jpegtran" && !startsFolded(program, "jpegtran"))
      return {Fit::rewritten, "rotated or transposed losslessly after " + shown + " (its tables, " + found + ")"};
    if (tables.ijg) return {Fit::agree, "the tables agree (" + tablesText(*tables.ijg) + ", libjpeg's, which " + shown + " writes)"};
    if (!tables.matches.empty())
      return {Fit::stale, "re-encoded after " + shown + " (it writes libjpeg's tables; the tables are " + found + ")"};
    return {Fit::undecided, "the tables are no known encoder's (" + shown + " writes libjpeg's unless told to keep others)"};
  }
  for (const Evidence* record : stated) {
    if (!startsFolded(*record->program, known->namePrefix)) continue;
    if (knowsSetting(std::string(known->namePrefix), statedSetting(*record)))
      return {Fit::stale, "re-encoded after " + shown + " (" + statedText(*record) + "; the tables are " + found + ")"};
  }
  if (!tables.ijg && tables.matches.empty()) return {Fit::undecided, ""};
  return {Fit::undecided, "the tables (" + found + ") are not among " + shown + "'s known ones"};
}

struct Saver {
  const Evidence* piece = nullptr;
  std::string program;
  std::string text;  // how the tables were read to name it
};

// Who wrote the tables, by the tables alone, a program the file names preferred where it fits them.
Saver tablesSaver(const Tables& tables, const std::vector<const Evidence*>& claims, bool photoshopSigns) {
  Saver saver;
  if (tables.ijg) {
    saver.piece = tables.ijg;
    saver.program = *tables.ijg->program;
    if (saver.program == "jpegtran") return saver;
    for (const Evidence* claim : claims)
      if (judge(*claim->program, tables, {}).fit == Fit::agree) {
        saver.piece = claim;
        saver.program = *claim->program;
        saver.text = cutText(saver.program, Limits::programNameBytes) + " is named and writes these tables";
        return saver;
      }
    saver.text = "libjpeg's tables, which " + std::string(ijgFamilyText()) + " write alike";
    return saver;
  }
  if (tables.matches.empty()) return saver;
  std::vector<std::string> programs;
  for (const Evidence* match : tables.matches)
    if (std::find(programs.begin(), programs.end(), *match->program) == programs.end()) programs.push_back(*match->program);
  saver.piece = tables.matches.front();
  saver.program = programs.front();
  if (programs.size() == 1) return saver;
  std::string both;
  for (size_t i = 0; i < tables.matches.size(); ++i) both += (i == 0 ? "" : " and ") + tablesText(*tables.matches[i]);
  const auto photoshop = std::find(programs.begin(), programs.end(), "Adobe Photoshop");
  if (photoshop != programs.end() && photoshopSigns) {
    saver.program = *photoshop;
    for (const Evidence* match : tables.matches)
      if (*match->program == *photoshop) saver.piece = match;
    saver.text = "the tables are " + both + "; Photoshop's own records in the file decide";
    return saver;
  }
  for (const Evidence* claim : claims)
    for (const Evidence* match : tables.matches)
      if (startsFolded(*claim->program, *match->program)) {
        saver.piece = match;
        saver.program = *match->program;
        saver.text = "the tables are " + both + "; " + cutText(*claim->program, Limits::programNameBytes) + " is named";
        return saver;
      }
  saver.program.clear();
  for (size_t i = 0; i < programs.size(); ++i) saver.program += (i == 0 ? "" : " or ") + programs[i];
  saver.text = "the tables are " + both + "; nothing else in the file decides";
  return saver;
}

std::string head(const Evidence& piece) { return std::string(kindName(piece.kind)) + ": " + piece.detail; }


void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// What the pieces say, gathered in one pass over them.
struct Claims {
  std::vector<const Evidence*> named;   // the history's and the metadata's programs, in order
  std::vector<const Evidence*> stated;  // Photoshop's own records of its Save As or Save for Web setting
  const Evidence* camera = nullptr;
  const Evidence* firmware = nullptr;
  const Evidence* lastEvent = nullptr;
  const Evidence* firstField = nullptr;
  const Evidence* trace = nullptr;
  const Evidence* editing = nullptr;  // a piece that shows editing by itself
  bool photoshopSigns = false;        // Photoshop's own resources or records are in the file
};

Claims gatherClaims(const std::vector<Evidence>& pieces, std::vector<std::string>& editedBy) {
  Claims found;
  for (const Evidence& piece : pieces) {
    // The programs of the pieces cut came before the piece that took their place.
    for (const std::string& name : piece.namedInCut) addOnce(editedBy, name);
    if (piece.showsEditing && !found.editing) found.editing = &piece;
    if (piece.basis == EvidenceBasis::shape && piece.detail.find("Photoshop's own resources") != std::string::npos)
      found.photoshopSigns = true;
    if (!piece.program) continue;
    if (roleOf(piece) == ProgramRole::device) {
      if (piece.basis == EvidenceBasis::camera && !found.camera) found.camera = &piece;
      if (piece.basis != EvidenceBasis::camera && !found.firmware) found.firmware = &piece;
      continue;
    }
    if (piece.basis == EvidenceBasis::statedQuality) {
      found.stated.push_back(&piece);
      found.photoshopSigns = true;
    }
    if (piece.kind == EvidenceKind::trace && !found.trace) found.trace = &piece;
    if (piece.kind == EvidenceKind::history) found.lastEvent = &piece;
    if (piece.kind == EvidenceKind::metadata && !found.firstField) found.firstField = &piece;
    if (piece.kind == EvidenceKind::history || piece.kind == EvidenceKind::metadata) {
      found.named.push_back(&piece);
      addOnce(editedBy, *piece.program);
    }
  }
  return found;
}

std::optional<std::string> deviceOf(const Claims& found) {
  if (found.camera) return *found.camera->program + (found.firmware ? " (" + *found.firmware->program + ")" : "");
  if (found.firmware) return *found.firmware->program;
  return std::nullopt;
}

// The claim that saved the file: the history's last event, else the first field, unless another
// program's claim is dated later than it; else Photoshop's own record of its setting.
const Evidence* claimOfLastSave(const Claims& found, std::vector<std::string>& clauses) {
  const Evidence* chosen = found.lastEvent ? found.lastEvent : found.firstField;
  if (chosen) {
    const std::optional<StatedTime> chosenTime = statedTime(chosen->when);
    const Evidence* newest = nullptr;
    std::optional<StatedTime> newestTime;
    for (const Evidence* claim : found.named) {
      const std::optional<StatedTime> time = chosenTime ? statedTime(claim->when) : std::nullopt;
      if (time && isLater(*time, *chosenTime) && (!newest || isLater(*time, *newestTime))) {
        newest = claim;
        newestTime = time;
      }
    }
    // The same program saving later is no other claim.
    if (newest && *newest->program != *chosen->program) {
      clauses.push_back("newer by its time: " + cutText(*newest->program, Limits::programNameBytes) + " (" +
                        newest->detail + ", " + newest->when + ") over " +
                        cutText(*chosen->program, Limits::programNameBytes) + " (" + chosen->detail + ", " +
                        chosen->when + ")");
      chosen = newest;
    }
  }
  if (!chosen && !found.stated.empty()) chosen = found.stated.front();
  return chosen;
}

// Who saved the file last, the claim held against the tables: sets `savedBy` and gives the piece it
// rests on.
const Evidence* lastSaver(const std::vector<Evidence>& pieces, const Claims& found, const Evidence* chosen,
                          const Tables& tables, EvidenceSummary& summary, std::vector<std::string>& clauses) {
  const bool tablesKnown = tables.ijg || !tables.matches.empty();
  if (chosen) {
    const Judgement judgement = judge(*chosen->program, tables, found.stated);
    if (judgement.fit == Fit::rewritten) {
      summary.savedBy = *tables.ijg->program;
      clauses.insert(clauses.begin(), judgement.text);
      return tables.ijg;
    }
    if (judgement.fit == Fit::stale) {
      std::vector<const Evidence*> others;
      for (const Evidence* claim : found.named)
        if (claim != chosen) others.push_back(claim);
      const Saver saver = tablesSaver(tables, others, found.photoshopSigns);
      summary.savedBy = saver.program;
      clauses.insert(clauses.begin(), judgement.text);
      if (!saver.text.empty()) clauses.push_back(saver.text);
      return saver.piece;
    }
    summary.savedBy = *chosen->program;
    if (!judgement.text.empty()) clauses.push_back(judgement.text);
    else if (tables.read && judgement.fit == Fit::undecided && tablesKnown)
      clauses.push_back("the tables neither confirm nor contradict it");
    return chosen;
  }
  if (found.camera && tables.matches.empty()) {
    summary.savedBy = *summary.device;
    if (tables.ijg)
      clauses.push_back("the tables (" + tablesText(*tables.ijg) + ") do not contradict it: cameras use libjpeg's too");
    return found.camera;
  }
  if (tablesKnown) {
    const Saver saver = tablesSaver(tables, {}, found.photoshopSigns);
    summary.savedBy = saver.program;
    if (!saver.text.empty()) clauses.push_back(saver.text);
    if (found.camera)
      clauses.push_back("the camera " + cutText(*summary.device, Limits::programNameBytes) +
                        " is named, but the tables are a program's");
    return saver.piece;
  }
  const Evidence* saving = found.trace;
  for (const Evidence& piece : pieces)
    if (piece.kind == EvidenceKind::encoder && piece.program && roleOf(piece) != ProgramRole::device) {
      saving = &piece;
      break;
    }
  if (saving) summary.savedBy = *saving->program;
  return saving;
}

// Whether the picture was edited: sets `edited` and gives the clause that says what decided it.
std::string editedClause(const Claims& found, const Tables& tables, const Evidence* saving, EvidenceSummary& summary) {
  const Evidence* consistentEditor = nullptr;
  const Evidence* staleEditor = nullptr;
  bool encoderNamed = false;
  std::vector<const Evidence*> allClaims = found.named;
  allClaims.insert(allClaims.end(), found.stated.begin(), found.stated.end());
  for (const Evidence* claim : allClaims) {
    const ProgramRole role = roleOf(*claim);
    if (role == ProgramRole::editor) {
      const Evidence*& slot =
          judge(*claim->program, tables, found.stated).fit == Fit::stale ? staleEditor : consistentEditor;
      if (!slot) slot = claim;
    }
    if (role == ProgramRole::encoder) encoderNamed = true;
  }
  // Tables that only an editor writes name it as surely as a field.
  if (!consistentEditor && saving && saving->basis == EvidenceBasis::tables && roleOf(*saving) == ProgramRole::editor &&
      summary.savedBy && *summary.savedBy == *saving->program)
    consistentEditor = saving;
  if (found.editing) {
    summary.edited = Edited::yes;
    return "edited: yes, " + std::string(kindName(found.editing->kind)) + ": " + found.editing->detail;
  }
  if (consistentEditor) {
    summary.edited = Edited::yes;
    return "edited: yes, " + cutText(*consistentEditor->program, Limits::programNameBytes) +
           " (an editor) is named and the data do not contradict it";
  }
  if (staleEditor) {
    summary.edited = Edited::resaved;
    return "edited: re-saved, " + cutText(*staleEditor->program, Limits::programNameBytes) +
           " (an editor) is named but the tables are not its";
  }
  if (encoderNamed || (saving && saving->basis == EvidenceBasis::tables) ||
      (!found.camera && (tables.ijg || !tables.matches.empty()))) {
    summary.edited = Edited::resaved;
    return "edited: re-saved, only an encoder or converter is named";
  }
  return found.camera ? "edited: no sign, the camera's own save as far as the file shows"
                      : "edited: no sign, no editor is named";
}

// Where the other sources name other programs, the row says so beside its answer: each program once,
// with the field that names it, or only "encoder" for what the tables show.
std::string alsoNamed(const std::vector<Evidence>& pieces, const EvidenceSummary& summary, bool tablesSaid) {
  std::vector<std::string> others;
  std::set<std::string> named;
  size_t notShown = 0;
  const auto mention = [&](const std::string& program, const Evidence& piece) {
    // "Pillow or Adobe Photoshop" names both already.
    const bool inSaver = summary.savedBy && (program == *summary.savedBy || summary.savedBy->find(program + " or ") == 0 ||
                                             summary.savedBy->find(" or " + program) != std::string::npos);
    // What the tables are is said already where they decided; "Adobe Photoshop" is said by its versions' names.
    const bool said = (tablesSaid && piece.basis == EvidenceBasis::tables) ||
                      (summary.savedBy && summary.savedBy->size() > program.size() && startsFolded(*summary.savedBy, program) &&
                       (*summary.savedBy)[program.size()] == ' ');
    if (inSaver || said || piece.kind == EvidenceKind::trace || roleOf(piece) == ProgramRole::device) return;
    if (!named.insert(program).second) return;
    if (others.size() == Limits::otherProgramsShown) {
      ++notShown;
      return;
    }
    others.push_back(cutText(program, Limits::programNameBytes) + " (" +
                     (piece.kind == EvidenceKind::encoder ? "encoder" : cutText(piece.detail, Limits::programNameBytes)) + ")");
  };
  for (const Evidence& piece : pieces) {
    // The programs of the pieces cut count among those not shown, each once: they came before this piece.
    for (const std::string& program : piece.namedInCut) mention(program, piece);
    if (piece.program) mention(*piece.program, piece);
  }
  std::string text;
  for (size_t i = 0; i < others.size(); ++i) text += (i == 0 ? "; also named: " : ", ") + others[i];
  if (notShown != 0) text += " and " + std::to_string(notShown) + " more";
  return text;
}

// One line: the piece that gave the saver, the clauses in their order, and the other programs named.
std::string whyLine(const std::vector<Evidence>& pieces, const Evidence* saving, const std::vector<std::string>& clauses,
                    const EvidenceSummary& summary) {
  std::string why = saving ? head(*saving) : std::string();
  for (const std::string& clause : clauses) why += (why.empty() ? "" : "; ") + clause;
  const bool tablesSaid = std::any_of(clauses.begin(), clauses.end(), [](const std::string& clause) {
    return clause.find("the tables") != std::string::npos || clause.find("its tables") != std::string::npos;
  });
  return cutText(why + alsoNamed(pieces, summary, tablesSaid), Limits::whyBytes);
}

}  // namespace

EvidenceSummary summarize(const std::vector<Evidence>& pieces) {
  EvidenceSummary summary;
  const Claims found = gatherClaims(pieces, summary.editedBy);
  summary.device = deviceOf(found);
  const Tables tables = tablesOf(pieces);
  std::vector<std::string> clauses;
  const Evidence* chosen = claimOfLastSave(found, clauses);
  const Evidence* saving = lastSaver(pieces, found, chosen, tables, summary, clauses);
  if (saving) summary.savedByKind = saving->kind;
  clauses.push_back(editedClause(found, tables, saving, summary));
  summary.why = whyLine(pieces, saving, clauses, summary);
  return summary;
}
