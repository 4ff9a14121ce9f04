#include "scanner/walk/Shards.h"

#include <charconv>

namespace {

bool wholeNumber(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parseShard(std::string_view text, Shard& shard, std::string& reason) {
  const size_t slash = text.find('/');
  uint64_t index = 0, count = 0;
  if (slash == std::string_view::npos || !wholeNumber(text.substr(0, slash), index) ||
      !wholeNumber(text.substr(slash + 1), count) || count == 0 || index >= count) {
    reason = "--shard needs K/N with N at least 1 and K from 0 to N-1, not '" + std::string(text) + "'";
    return false;
  }
  shard = {index, count};
  return true;
}

uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 14695981039346656037u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211u;
  }
  return hash;
}
