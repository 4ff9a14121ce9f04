#include "picture/win32/FileBytes.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

// Others may go on reading the file, none may write it while it is open; and one that someone is
// writing already is not opened at all.
static HANDLE openForReading(TextRef path, const wchar_t* widePath) {
  if (widePath)
    return CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  return CreateFileA(textChars(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// The size with 32-bit file positions: a file of 4 GiB or more cannot be measured, and one of 2 GiB or
// more comes out negative. Either way, and for an empty file, the result is 0. The high half of the
// position is asked for only to see that it is zero: Wine, unlike Windows, does not fail the move of
// a 32-bit call past 4 GiB but gives the low half alone.
static std::int32_t measuredLength(HANDLE file) {
  const DWORD here = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
  if (here == INVALID_SET_FILE_POINTER) return 0;
  LONG endHigh = 0;
  const DWORD end = SetFilePointer(file, 0, &endHigh, FILE_END);
  // A low half of all ones is a failure, or 4 GiB less one byte: negative anyway.
  const bool measured = end != INVALID_SET_FILE_POINTER && endHigh == 0;
  if (SetFilePointer(file, static_cast<LONG>(here), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !measured)
    return 0;
  const std::int32_t length = static_cast<std::int32_t>(end);
  return length > 0 ? length : 0;
}

ByteSet readFileBytes(TextRef path, const wchar_t* widePath) {
  if (textLength(path) == 0) return ByteSet();
  HANDLE file = openForReading(path, widePath);
  if (file == INVALID_HANDLE_VALUE) return ByteSet();

  const std::int32_t length = measuredLength(file);
  // The read buffer is ours to do without: no room for it is an empty result, not the end.
  void* buffer = length > 0 ? std::malloc(static_cast<std::size_t>(length)) : nullptr;
  DWORD read = 0;
  const bool wasRead = buffer && ReadFile(file, buffer, static_cast<DWORD>(length), &read, nullptr);
  CloseHandle(file);
  ByteSet bytes;
  if (wasRead) bytes = bytesFromAddress(buffer, static_cast<std::int32_t>(read));  // a shrunk file: what was read
  std::free(buffer);
  return bytes;
}
