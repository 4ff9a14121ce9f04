// The program's window holding the picture file named on the command line, for the end-to-end
// tests of the display: the program proper takes no command line, and dropping comes later.
#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "picture/win32/Owned.h"

static std::vector<unsigned char> fileBytes(const wchar_t* path) {
  std::vector<unsigned char> bytes;
  const OwnedFile file(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return bytes;
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart < 0x7FFFFFFF) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
    bytes.resize(read);
  }
  return bytes;
}

static void holdTheNamedFile(MainWindow& window) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments && count > 1) {
    const std::vector<unsigned char> bytes = fileBytes(arguments[1]);
    window.imageBox.setPicture(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  LocalFree(arguments);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runProgram(instance, holdTheNamedFile); }
