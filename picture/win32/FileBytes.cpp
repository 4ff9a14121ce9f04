#include "picture/win32/FileBytes.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/ReadOnlyFile.h"

// The name in UTF-16 as the ANSI file functions turn it: through the ANSI code page. Empty when it
// cannot be turned.
static std::wstring wideOfAnsi(TextRef path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, textChars(path), textLength(path), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, textChars(path), textLength(path), &wide[0], length);
  return wide;
}

ByteSet readFileBytes(TextRef path, const wchar_t* widePath) {
  if (textLength(path) == 0) return ByteSet();
  ReadOnlyFile file;
  std::string reason;  // the window says nothing of why a read gave nothing
  if (file.open(widePath ? std::wstring(widePath) : wideOfAnsi(path), reason) != ReadOnlyFile::Opened::yes)
    return ByteSet();
  const int64_t length = file.size();
  if (length <= 0 || length > largestWholeRead) return ByteSet();

  // The read buffer is ours to do without: no room for it is an empty result, not the end.
  void* buffer = std::malloc(static_cast<std::size_t>(length));
  if (!buffer) return ByteSet();
  int64_t read = 0;
  ByteSet bytes;
  if (file.readAt(0, static_cast<unsigned char*>(buffer), length, read, reason) && read > 0)
    bytes = bytesFromAddress(buffer, static_cast<std::int32_t>(read));  // a shrunk file: what was read
  std::free(buffer);
  return bytes;
}
