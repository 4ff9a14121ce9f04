#include "app/NoticeBox.h"

#include <windows.h>

#include "app/Gbk.h"

void MessageNotice::show(TextRef title, TextRef text) {
  // A box without an owner hands the activation back to nobody in particular when it closes; give
  // it back to the window that had it, so the keys (Esc, Space) go on working there.
  HWND wasActive = GetActiveWindow();
  MessageBoxW(nullptr, wideFromGbk(text).c_str(), wideFromGbk(title).c_str(), MB_OK | MB_TASKMODAL);
  if (wasActive && IsWindow(wasActive)) SetActiveWindow(wasActive);
}
