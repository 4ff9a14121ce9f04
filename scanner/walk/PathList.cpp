#include "scanner/walk/PathList.h"

#include <cstdint>
#include <cstring>

namespace {

// The list's units (bytes, or UTF-16 code units) split at `separator`, each name handed on whole.
template <typename Unit, typename Take>
bool splitUnits(ListInput& list, bool nulSeparated, std::string& pending, Take take, const std::function<bool()>& beforeRead,
                std::string& reason) {
  const Unit separator = nulSeparated ? Unit('\0') : Unit('\n');
  std::basic_string<Unit> name;
  uint64_t line = 1;
  const auto nulInLine = [&] {
    reason = "line " + std::to_string(line) + " holds a NUL; a NUL-separated list is read with -0";
    return false;
  };
  char buffer[1 << 16];
  for (;;) {
    size_t got = 0;
    if (beforeRead && !beforeRead()) return true;
    if (!list.read(buffer, sizeof buffer, got, reason)) return false;
    pending.append(buffer, got);
    size_t used = 0;
    if constexpr (sizeof(Unit) == 1) {
      // A name at a time: the separator found by memchr, the NUL of a list of lines as well.
      while (used < pending.size()) {
        const char* start = pending.data() + used;
        const size_t left = pending.size() - used;
        const char* end = static_cast<const char*>(std::memchr(start, separator, left));
        const size_t length = end ? static_cast<size_t>(end - start) : left;
        if (!nulSeparated && std::memchr(start, '\0', length)) return nulInLine();
        name.append(start, length);
        used += length;
        if (!end) break;
        ++used;
        ++line;
        if (!name.empty() && !take(name)) return true;
        name.clear();
      }
    } else {
      for (; used + sizeof(Unit) <= pending.size(); used += sizeof(Unit)) {
        // little-endian, as the byte order mark said
        const Unit unit =
            static_cast<Unit>(static_cast<unsigned char>(pending[used]) | static_cast<unsigned char>(pending[used + 1]) << 8);
        if (unit == Unit('\0') && !nulSeparated) return nulInLine();
        if (unit != separator) {
          name += unit;
          continue;
        }
        ++line;
        if (!name.empty() && !take(name)) return true;
        name.clear();
      }
    }
    pending.erase(0, used);
    if (got == 0) break;
  }
  if (!name.empty()) take(name);
  return true;
}

#ifndef _WIN32
// A POSIX name may end in a carriage return, so only the CR of a name that nothing has is taken
// for the line end that a list written on Windows gives.
void dropStrayCarriageReturn(std::string& name) {
  if (name.empty() || name.back() != '\r') return;
  EntryKind kind;
  std::string reason;
  if (!kindOfNamed(name, kind, reason, NamedLink::keep)) name.pop_back();
}
#endif

}  // namespace

bool readPathList(ListInput& list, bool nulSeparated, const std::function<bool(NativePath&)>& each, std::string& reason,
                  const std::function<bool()>& beforeRead) {
  std::string pending;
#ifdef _WIN32
  // No Windows name holds a carriage return.
  const auto withoutCarriageReturn = [nulSeparated](auto& name) {
    if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
  };
  char mark[2];
  size_t got = 0;
  while (pending.size() < 2 && list.read(mark, 2 - pending.size(), got, reason) && got > 0) pending.append(mark, got);
  if (!reason.empty()) return false;
  if (pending == "\xFF\xFE") {
    pending.clear();
    return splitUnits<wchar_t>(list, nulSeparated, pending, [&](std::wstring& name) {
      withoutCarriageReturn(name);
      return name.empty() || each(name);
    }, beforeRead, reason);
  }
  return splitUnits<char>(list, nulSeparated, pending, [&](std::string& name) {
    withoutCarriageReturn(name);
    if (name.empty()) return true;
    NativePath path = nativePath(name);
    return each(path);
  }, beforeRead, reason);
#else
  // A POSIX path is the name's own bytes, handed on in the list's own buffer.
  return splitUnits<char>(list, nulSeparated, pending, [&](std::string& name) {
    if (!nulSeparated) dropStrayCarriageReturn(name);
    return name.empty() || each(name);
  }, beforeRead, reason);
#endif
}
