/*
 * Splits a list into names as it is read and hands each to a callback. readPathList settles the
 * unit's width, the separator and the carriage return rule; splitUnits does the reading, carrying
 * an unfinished name from one buffer to the next.
 */
#include "scanner/PathList.h"

#include <cerrno>
#include <cstring>

namespace {

// The list's units (bytes, or UTF-16 code units) split at `separator`, each name handed on whole.
template <typename Unit, typename Take>
bool splitUnits(std::FILE* list, Unit separator, bool dropCarriageReturn, std::string& pending, Take take,
                std::string& reason) {
  std::basic_string<Unit> name;
  char buffer[1 << 16];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, list);
    pending.append(buffer, got);
    size_t used = 0;
    for (; used + sizeof(Unit) <= pending.size(); used += sizeof(Unit)) {
      Unit unit;
      if constexpr (sizeof(Unit) == 1) {
        unit = static_cast<Unit>(pending[used]);
      } else {  // little-endian, as the byte order mark said
        // The bytes E9 00 give 0x00E9; without the unsigned casts, a signed E9 would spread its
        // sign into the high byte.
        unit = static_cast<Unit>(static_cast<unsigned char>(pending[used]) | static_cast<unsigned char>(pending[used + 1]) << 8);
      }
      if (unit != separator) {
        name += unit;
        continue;
      }
      if (dropCarriageReturn && !name.empty() && name.back() == Unit('\r')) name.pop_back();
      // A callback that stops early is no failure, so the answer is still true.
      if (!name.empty() && !take(name)) return true;
      name.clear();
    }
    pending.erase(0, used);
    if (got == 0) break;
  }
  // Checked before the last name is handed on, so that a name cut short by a read error is not
  // taken for a whole one.
  if (std::ferror(list)) {
    reason = std::strerror(errno);
    return false;
  }
  if (dropCarriageReturn && !name.empty() && name.back() == Unit('\r')) name.pop_back();
  if (!name.empty()) take(name);
  return true;
}

}  // namespace

bool readPathList(std::FILE* list, bool nulSeparated, const std::function<bool(NativePath&&)>& each, std::string& reason) {
  std::string pending;
#ifdef _WIN32
  char mark[2];
  const size_t got = std::fread(mark, 1, 2, list);
  if (got == 2 && mark[0] == '\xFF' && mark[1] == '\xFE')
    return splitUnits<wchar_t>(list, nulSeparated ? L'\0' : L'\n', !nulSeparated, pending,
                               [&](std::wstring& name) { return each(NativePath(name)); }, reason);
  // These bytes are no mark but the start of the first name, so they go ahead of what splitUnits
  // reads.
  pending.assign(mark, got);
  const bool dropCarriageReturn = !nulSeparated;
#else
  const bool dropCarriageReturn = false;
#endif
  return splitUnits<char>(list, nulSeparated ? '\0' : '\n', dropCarriageReturn, pending,
                          [&](std::string& name) { return each(nativePath(name)); }, reason);
}
