/*
 * Turns a Windows error code into short UTF-8 text, or into its bare number where the system has
 * no message or the conversion gives nothing.
 */
#include "files/win32/SystemReason.h"

#include <windows.h>

std::string systemReason(unsigned long error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string reason;
  const int bytes = length != 0 ? WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0, nullptr, nullptr) : 0;
  if (bytes > 0) {
    reason.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), &reason[0], bytes, nullptr, nullptr);
  } else {
    reason = "system error " + std::to_string(error);
  }
  // FormatMessageW allocated this buffer; where it failed, the pointer is still null, which
  // LocalFree accepts.
  LocalFree(message);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}
