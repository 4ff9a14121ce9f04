/*
 * Assigns paths to the tasks of a split walk by hash, and recognises list lines that name no
 * folder. fnv1a64 hashes one path and markInShard a batch through fnv1a64Each; the two must agree
 * bit for bit, or tasks would repeat or miss items. ListedKinds works apart from the hashing: it
 * keeps a bounded set of sorted folder listings, which surelyNoFolder fills, searches and evicts
 * as it is asked.
 */
#include "scanner/walk/Shards.h"

#include <algorithm>
#include <charconv>

#include "scanner/Limits.h"

namespace {

bool wholeNumber(std::string_view text, uint64_t& value) {
  // Any 19 digits fit in a uint64. The test on `end` below refuses trailing text such as "3x", and
  // from_chars takes no sign for an unsigned type.
  if (text.empty() || text.size() > 19) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parseShard(std::string_view text, Shard& shard, std::string& reason) {
  const size_t slash = text.find('/');
  uint64_t index = 0, count = 0;
  // "2/4" passes, while "4/4" and "0/0" do not; refusing a count of 0 also keeps the modulo in
  // inShard from dividing by zero.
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
    // Where char is signed, a byte such as 0xE9 would otherwise be sign-extended and hash
    // differently from one system to another.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211u;
  }
  return hash;
}

void fnv1a64Each(const std::string_view* texts, size_t count, uint64_t* hashes) {
  const auto step = [](uint64_t hash, char byte) { return (hash ^ static_cast<unsigned char>(byte)) * 1099511628211u; };
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::string_view* four = texts + i;
    uint64_t a = 14695981039346656037u, b = a, c = a, d = a;
    // The four run together only as far as the shortest: with lengths 10, 12, 9 and 30, nine steps
    // are shared and the rest are finished text by text.
    const size_t common = std::min({four[0].size(), four[1].size(), four[2].size(), four[3].size()});
    for (size_t k = 0; k < common; ++k) {
      a = step(a, four[0][k]);
      b = step(b, four[1][k]);
      c = step(c, four[2][k]);
      d = step(d, four[3][k]);
    }
    uint64_t* out = hashes + i;
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
    for (size_t j = 0; j < 4; ++j)
      for (size_t k = common; k < four[j].size(); ++k) out[j] = step(out[j], four[j][k]);
  }
  // The texts left over from the groups of four: with a count of 10, the last two.
  for (; i < count; ++i) hashes[i] = fnv1a64(texts[i]);
}

// Only the first `count` paths are looked at, so `paths` must hold at least that many.
void markInShard(const std::vector<NativePath>& paths, size_t count, const Shard& shard, std::vector<char>& inPart) {
  std::vector<std::string_view> texts(count);
#ifdef _WIN32
  // The views in `texts` point into these strings, which must therefore last until the hashing is
  // over.
  std::vector<std::string> bytes(count);
  for (size_t i = 0; i < count; ++i) texts[i] = bytes[i] = pathBytes(paths[i]);
#else
  for (size_t i = 0; i < count; ++i) texts[i] = paths[i];
#endif
  std::vector<uint64_t> hashes(count);
  fnv1a64Each(texts.data(), count, hashes.data());
  inPart.resize(count);
  for (size_t i = 0; i < count; ++i) inPart[i] = hashes[i] % shard.count == shard.index;
}

namespace {

using PathView = std::basic_string_view<NativePath::value_type>;

bool isSeparator(NativePath::value_type unit) { return unit == '/' || (pathStyle == PathStyle::windows && unit == '\\'); }

size_t afterLastSeparator(PathView path) {
  size_t at = path.size();
  while (at > 0 && !isSeparator(path[at - 1])) --at;
  return at;
}

// Where the path's last name begins; npos where it has none that a listing could show.
size_t lastNameAt(PathView path) {
  const size_t at = afterLastSeparator(path);
  const PathView name = path.substr(at);
  const NativePath::value_type dot = '.';
  if (name.empty() || name == PathView(&dot, 1) || (name.size() == 2 && name[0] == dot && name[1] == dot))
    return NativePath::npos;
  // A Windows name after a drive's colon ("C:name") is the current folder's of that drive.
  if (pathStyle == PathStyle::windows && name.find(':') != PathView::npos) return NativePath::npos;
  return at;
}

}  // namespace

bool ListedKinds::surelyNoFolder(const NativePath& path) {
  const size_t at = lastNameAt(path);
  // A path ending in a separator, or in "." or "..", has no name to look up.
  if (at == NativePath::npos) return false;
  const PathView folder = PathView(path).substr(0, at), name = PathView(path).substr(at);
  // A list's lines come folder by folder: the latest listing first.
  const auto ofFolder = [&](const Listing& l) { return PathView(l.folder) == folder; };
  // The bounds test covers the first call, when there are no listings yet.
  auto listing = latest_ < listings_.size() && ofFolder(listings_[latest_])
                     ? listings_.begin() + static_cast<std::ptrdiff_t>(latest_)
                     : std::find_if(listings_.begin(), listings_.end(), ofFolder);
  if (listing == listings_.end()) {
    Listing listed{NativePath(folder), {}, false, 0};
    std::vector<FolderEntry> entries;
    std::string reason;
    if (listFolder(folder.empty() ? NativePath(1, '.') : listed.folder, entries, reason) && entries.size() <= Limits::shardNamesKept) {
      // A folder that failed or was too large is stored as well, with `kept` false, so that its
      // next lines do not list it again.
      listed.kept = true;
      for (const FolderEntry& entry : entries)
        if (entry.kind != EntryKind::folder) listed.others.push_back(entry.path.substr(afterLastSeparator(entry.path)));
      std::sort(listed.others.begin(), listed.others.end());
    }
    // Room for it: the least used listings go.
    while (!listings_.empty() && (listings_.size() == Limits::shardListingsKept || names_ + listed.others.size() > Limits::shardNamesKept)) {
      // `used` holds the running number of the latest call that asked for the listing, so the
      // smallest has been idle longest.
      const auto least = std::min_element(listings_.begin(), listings_.end(),
                                          [](const Listing& a, const Listing& b) { return a.used < b.used; });
      names_ -= least->others.size();
      listings_.erase(least);
    }
    names_ += listed.others.size();
    listing = listings_.insert(listings_.end(), std::move(listed));
  }
  listing->used = ++uses_;
  // Set on every call, since erasing and inserting shift the places.
  latest_ = static_cast<size_t>(listing - listings_.begin());
  if (!listing->kept) return false;
  const auto found = std::lower_bound(listing->others.begin(), listing->others.end(), name,
                                      [](const NativePath& a, PathView b) { return PathView(a) < b; });
  // Only an exact match proves that the name is no folder; folders were left out of `others`, so
  // they answer false just as unknown names do.
  return found != listing->others.end() && PathView(*found) == name;
}
