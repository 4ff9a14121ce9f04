#include "evidence-window/EvidenceRow.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string textOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

}  // namespace

bool parseEvidenceRow(const std::string& line, EvidenceRow& row) {
  Json json = Json::parse(line, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  row = {};
  row.path = textOf(json, "path");
  row.status = textOf(json, "status");
  row.reason = textOf(json, "reason");
  row.edited = textOf(json, "edited");
  row.savedBy = textOf(json, "saved_by");
  row.why = textOf(json, "why");
  row.historyError = textOf(json, "history_error");
  if (json.contains("evidence") && json["evidence"].is_array())
    for (const Json& piece : json["evidence"])
      row.pieces.push_back({textOf(piece, "kind"), textOf(piece, "program"), textOf(piece, "detail"),
                            textOf(piece, "role"), textOf(piece, "quality"), textOf(piece, "when")});
  if (json.contains("history") && json["history"].is_array())
    for (const Json& step : json["history"])
      row.history.push_back({textOf(step, "action"), textOf(step, "when"), textOf(step, "softwareAgent"),
                             textOf(step, "changed")});
  // The scanner's writer put the history's two keys in the middle of an ordered object: without
  // them the same dump is byte for byte the row of a run without --history.
  json.erase("history");
  json.erase("history_error");
  row.exportLine = json.dump() + '\n';
  return true;
}
