#include "scanner/walk/PathList.h"

#include <cstdint>

namespace {

// The list's units (bytes, or UTF-16 code units) split at `separator`, each name handed on whole.
template <typename Unit, typename Take>
bool splitUnits(ListInput& list, bool nulSeparated, std::string& pending, Take take, std::string& reason) {
  const Unit separator = nulSeparated ? Unit('\0') : Unit('\n');
  std::basic_string<Unit> name;
  uint64_t line = 1;
  char buffer[1 << 16];
  for (;;) {
    size_t got = 0;
    if (!list.read(buffer, sizeof buffer, got, reason)) return false;
    pending.append(buffer, got);
    size_t used = 0;
    for (; used + sizeof(Unit) <= pending.size(); used += sizeof(Unit)) {
      Unit unit;
      if constexpr (sizeof(Unit) == 1) {
        unit = static_cast<Unit>(pending[used]);
      } else {  // little-endian, as the byte order mark said
        unit = static_cast<Unit>(static_cast<unsigned char>(pending[used]) | static_cast<unsigned char>(pending[used + 1]) << 8);
      }
      if (unit == Unit('\0') && !nulSeparated) {
        reason = "line " + std::to_string(line) + " holds a NUL; a NUL-separated list is read with -0";
        return false;
      }
      if (unit != separator) {
        name += unit;
        continue;
      }
      ++line;
      if (!name.empty() && !take(name)) return true;
      name.clear();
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
std::string withoutStrayCarriageReturn(std::string& name) {
  if (name.empty() || name.back() != '\r') return name;
  EntryKind kind;
  std::string reason;
  if (kindOfNamed(nativePath(name), kind, reason, NamedLink::keep)) return name;
  return name.substr(0, name.size() - 1);
}
#endif

}  // namespace

bool readPathList(ListInput& list, bool nulSeparated, const std::function<bool(NativePath&&)>& each, std::string& reason) {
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
      return name.empty() || each(NativePath(name));
    }, reason);
  }
  return splitUnits<char>(list, nulSeparated, pending, [&](std::string& name) {
    withoutCarriageReturn(name);
    return name.empty() || each(nativePath(name));
  }, reason);
#else
  return splitUnits<char>(list, nulSeparated, pending, [&](std::string& name) {
    if (nulSeparated) return each(nativePath(name));
    const std::string taken = withoutStrayCarriageReturn(name);
    return taken.empty() || each(nativePath(taken));
  }, reason);
#endif
}
