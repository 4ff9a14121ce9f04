/*
 * Backs path conversion, folder listing, entry kinds and file opening with the wide-character
 * Windows calls. Paths stay UTF-16 inside and cross to the rest of the program as bytes;
 * nativePath undoes what pathBytes makes, so a change to one needs the other. Listing a folder and
 * checking a named path share kindOfAttributes, and both report failure as false with the system's
 * text in the reason.
 */
#include <windows.h>

#include <algorithm>

#include "files/win32/SystemReason.h"
#include "scanner/text/Utf8.h"
#include "scanner/platform/Files.h"

namespace {

// A surrogate pair becomes one code: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
// lone surrogate, which Windows allows in names, is passed on as its own code.
std::string utf8Of(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    const uint32_t next = i + 1 < length ? static_cast<uint16_t>(text[i + 1]) : 0;
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

EntryKind kindOfAttributes(DWORD attributes) {
  // Tested before the folder bit, since a junction carries both and would otherwise be listed as a
  // folder.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  return EntryKind::file;
}

NativePath joined(const NativePath& folder, const wchar_t* name) {
  NativePath path = folder;
  // After a bare drive such as C: no separator is added, as C:\name would mean the root rather
  // than the drive's current folder.
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && path.back() != L':') path += L'\\';
  return path += name;
}

}  // namespace

const PathStyle pathStyle = PathStyle::windows;

std::string pathBytes(const NativePath& path) { return utf8Of(path.data(), path.size()); }

NativePath nativePath(std::string_view bytes) {
  NativePath path;
  const auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t first = at(i);
    const size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (i + length > bytes.size()) break;  // the arguments come from pathBytes' own form: never cut short
    // The mask drops the lead byte's length bits: for E2 82 AC it is 0x7F >> 3 = 0x0F, so 2
    // becomes 0x82, then 0x20AC.
    uint32_t code = length == 1 ? first : first & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (at(i + k) & 0x3F);
    if (code >= 0x10000) {
      path += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      path += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      path += static_cast<wchar_t>(code);
    }
    i += length;
  }
  return path;
}

bool listFolder(const NativePath& folder, std::vector<FolderEntry>& entries, std::string& reason) {
  entries.clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(joined(folder, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // a drive's root may have no entry at all
    reason = systemReason(error);
    return false;
  }
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
    entries.push_back({joined(folder, found.cFileName), kindOfAttributes(found.dwFileAttributes)});
  } while (FindNextFileW(search, &found));
  // Taken before FindClose, which may overwrite it. Where the listing broke off midway, the
  // entries found so far stay in the list.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    reason = systemReason(error);
    return false;
  }
  return true;
}

bool kindOfNamed(const NativePath& path, EntryKind& kind, std::string& reason, NamedLink links) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    reason = systemReason(GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && links == NamedLink::keep) {
    kind = EntryKind::link;
    return true;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Named by the user, a link is followed to what it names, as the window would open it.
    HANDLE target = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &information);
    const DWORD error = GetLastError();
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    if (!known) {
      reason = systemReason(error);
      return false;
    }
    // The target's own reparse bit is cleared, or kindOfAttributes would answer link for a path
    // already followed.
    attributes = information.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  }
  kind = kindOfAttributes(attributes);
  return true;
}

std::FILE* openForReading(const NativePath& path) { return _wfopen(path.c_str(), L"rb"); }
