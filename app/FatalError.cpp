#include "app/FatalError.h"

#include <windows.h>
#include <cwchar>

[[noreturn]] static void endWithFatalBox(const wchar_t* text) {
  MessageBoxW(nullptr, text, L"Retuscan", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  ExitProcess(static_cast<UINT>(-1));
}

void endForExhaustedMemory(std::size_t requestedBytes) {
  // Formatted into a fixed buffer: there may be no memory left for anything else.
  wchar_t text[128];
  swprintf(text, sizeof text / sizeof text[0], L"内存不足：无法取得 %lu 字节。",
           static_cast<unsigned long>(requestedBytes));
  endWithFatalBox(text);
}

void endForMissingMainWindow() {
  endWithFatalBox(L"无法创建主窗口。");
}
