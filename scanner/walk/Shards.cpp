#include "scanner/walk/Shards.h"

#include <algorithm>
#include <charconv>

#include "scanner/Limits.h"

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
  if (at == NativePath::npos) return false;
  const PathView folder = PathView(path).substr(0, at), name = PathView(path).substr(at);
  // A list's lines come folder by folder: the latest listing first.
  const auto ofFolder = [&](const Listing& l) { return PathView(l.folder) == folder; };
  auto listing = latest_ < listings_.size() && ofFolder(listings_[latest_])
                     ? listings_.begin() + static_cast<std::ptrdiff_t>(latest_)
                     : std::find_if(listings_.begin(), listings_.end(), ofFolder);
  if (listing == listings_.end()) {
    Listing listed{NativePath(folder), {}, false, 0};
    std::vector<FolderEntry> entries;
    std::string reason;
    if (listFolder(folder.empty() ? NativePath(1, '.') : listed.folder, entries, reason) && entries.size() <= Limits::shardNamesKept) {
      listed.kept = true;
      for (const FolderEntry& entry : entries)
        if (entry.kind != EntryKind::folder) listed.others.push_back(entry.path.substr(afterLastSeparator(entry.path)));
      std::sort(listed.others.begin(), listed.others.end());
    }
    // Room for it: the least used listings go.
    while (!listings_.empty() && (listings_.size() == Limits::shardListingsKept || names_ + listed.others.size() > Limits::shardNamesKept)) {
      const auto least = std::min_element(listings_.begin(), listings_.end(),
                                          [](const Listing& a, const Listing& b) { return a.used < b.used; });
      names_ -= least->others.size();
      listings_.erase(least);
    }
    names_ += listed.others.size();
    listing = listings_.insert(listings_.end(), std::move(listed));
  }
  listing->used = ++uses_;
  latest_ = static_cast<size_t>(listing - listings_.begin());
  if (!listing->kept) return false;
  const auto found = std::lower_bound(listing->others.begin(), listing->others.end(), name,
                                      [](const NativePath& a, PathView b) { return PathView(a) < b; });
  return found != listing->others.end() && PathView(*found) == name;
}
