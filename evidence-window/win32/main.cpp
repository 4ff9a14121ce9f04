// retuscan-evidence: the scanner's evidence for every dropped or opened picture, in a window. Started
// with the metadata helper's flag, it is one of its own helpers instead, and shows no window.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "evidence-window/Texts.h"
#include "evidence-window/win32/EvidenceWindow.h"
#include "evidence-window/win32/ScanRun.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; words && i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  if (isHelperCommandLine(arguments)) return serveAsMetadataHelper(arguments);

  if (FAILED(OleInitialize(nullptr))) return 1;
  int status = 1;
  {
    EvidenceWindow window(languageOfInterface(GetUserDefaultUILanguage()));
    if (window.create(instance, show)) {
      // "Open with" and "Send to" name the files on the command line.
      if (!arguments.empty()) window.read(arguments);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window.window(), &message)) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
      status = static_cast<int>(message.wParam);
    }
  }
  OleUninitialize();
  return status;
}
