// A folder of the test's own under the temporary folder, removed with everything in it at the end.
#pragma once
#include <windows.h>

#include <string>

#include "picture/win32/Owned.h"

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // GetTempPathW ends its path with a backslash, so the name is added directly. The process id
    // keeps test programs running side by side apart.
    path_ = std::wstring(base) + L"retuscan-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { removeTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  std::wstring write(const std::wstring& name, const std::string& bytes) const {
    const std::wstring file = *this / name;
    // Opened without sharing, and an existing file of that name is emptied first. With no bytes to
    // write, a file of length zero is left.
    const OwnedFile handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return file;
  }

 private:
  static void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Without this the walk would go back into the folder itself and its parent.
        if (name == L"." || name == L"..") continue;
        const std::wstring inner = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          removeTree(inner);
        else
          DeleteFileW(inner.c_str());
      } while (FindNextFileW(search, &found));
      // The search is closed first because it holds the folder open, and RemoveDirectoryW takes
      // only an empty folder.
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }
  std::wstring path_;
};

// The length asked for includes the closing zero: L"ab" gives 3, and pop_back leaves the 2 bytes.
inline std::string ansiOf(const std::wstring& wide) {
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, bytes.data(), length, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}
