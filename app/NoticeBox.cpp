#include "app/NoticeBox.h"

#include <windows.h>

#include "app/Gbk.h"

void MessageNotice::show(TextRef title, TextRef text) {
  MessageBoxW(nullptr, wideFromGbk(text).c_str(), wideFromGbk(title).c_str(), MB_OK | MB_TASKMODAL);
}
