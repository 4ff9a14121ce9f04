// Drives the program from outside, as accessibility tools do: finds its windows by caption and
// class, reads their texts and places, presses the button. Each argument is one command; every
// answer is one line of UTF-8 on standard output, its fields key=value separated by tabs. Exit
// status 1 when a command fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

static const wchar_t mainCaption[] = L"Retuscanv1.0     By:Ondrik";

static std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<size_t>(length - 1));
  return out;
}

static std::wstring windowText(HWND window) {
  wchar_t buffer[1024] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buffer;
}

static std::wstring className(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

// Texts go out with their line breaks and tabs spelled, so that every answer stays one line of
// tab-separated fields.
static std::string escaped(const std::wstring& text) {
  std::string out;
  for (char c : utf8(text)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

static HWND mainWindow() { return FindWindowW(nullptr, mainCaption); }

static DWORD mainProcess() {
  DWORD process = 0;
  GetWindowThreadProcessId(mainWindow(), &process);
  return process;
}

struct NoticeSearch {
  DWORD process;
  HWND found;
};

static BOOL CALLBACK findNotice(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<NoticeSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if ((search->process == 0 || process == search->process) && className(window) == L"#32770" && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The message box of the main window's process; with `anyProcess`, of whichever process shows one.
static HWND noticeWindow(bool anyProcess = false) {
  NoticeSearch search = {anyProcess ? 0 : mainProcess(), nullptr};
  if (search.process || anyProcess) EnumWindows(findNotice, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A message box's title and its text, the static with id 0xFFFF.
static std::string boxFields(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return "title=" + escaped(windowText(box)) + "\ttext=" + escaped(text ? windowText(text) : L"");
}

template <typename Found>
static bool waitFor(Found found, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 50) {
    if (found()) return true;
    Sleep(50);
  }
  return false;
}

static RECT inParentClient(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

static BOOL CALLBACK printControl(HWND control, LPARAM) {
  RECT r = inParentClient(control);
  std::printf("control\tclass=%s\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\tvisible=%d\ttext=%s\n",
              utf8(className(control)).c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top,
              IsWindowVisible(control) ? 1 : 0, escaped(windowText(control)).c_str());
  return TRUE;
}

static HWND controlOfClass(const wchar_t* wanted) {
  for (HWND child = GetWindow(mainWindow(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (className(child) == wanted) return child;
  return nullptr;
}

static bool run(const std::string& command, const std::string& argument) {
  const int wait = argument.empty() ? 0 : std::atoi(argument.c_str());
  if (command == "find") {
    if (!waitFor([] { return mainWindow() && IsWindowVisible(mainWindow()); }, wait)) return false;
    HWND window = mainWindow();
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::printf("window\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\tclientLeft=%ld\tclientTop=%ld\tclientWidth=%ld\t"
                "clientHeight=%ld\tenabled=%d\n",
                outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x, origin.y,
                client.right, client.bottom, IsWindowEnabled(window) ? 1 : 0);
    return true;
  }
  if (command == "screen") {
    std::printf("screen\twidth=%d\theight=%d\tbuttonFace=%06lx\n", GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), static_cast<unsigned long>(GetSysColor(COLOR_BTNFACE)));
    return true;
  }
  if (command == "controls") {
    if (!mainWindow()) return false;
    EnumChildWindows(mainWindow(), printControl, 0);
    return true;
  }
  if (command == "focus") {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!mainWindow() || !GetGUIThreadInfo(GetWindowThreadProcessId(mainWindow(), nullptr), &info)) return false;
    std::printf("focus\tclass=%s\ttext=%s\n", utf8(className(info.hwndFocus)).c_str(),
                escaped(windowText(info.hwndFocus)).c_str());
    return true;
  }
  if (command == "press") {  // the way a test program presses: posted, since the handler may wait in a box
    HWND button = controlOfClass(L"Button");
    return button && PostMessageW(button, BM_CLICK, 0, 0);
  }
  if (command == "notice") {
    if (!waitFor([] { return noticeWindow() != nullptr; }, wait)) return false;
    std::printf("notice\t%s\tmainEnabled=%d\n", boxFields(noticeWindow()).c_str(),
                IsWindowEnabled(mainWindow()) ? 1 : 0);
    return true;
  }
  if (command == "box") {  // any program's message box, main window or not
    if (!waitFor([] { return noticeWindow(true) != nullptr; }, wait)) return false;
    std::printf("box\t%s\n", boxFields(noticeWindow(true)).c_str());
    return true;
  }
  if (command == "close-notice" || command == "close-box") {
    HWND box = noticeWindow(command == "close-box");
    return box && PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  if (command == "no-notice") {
    std::printf("no-notice\tgone=%d\n", noticeWindow() ? 0 : 1);
    return true;
  }
  if (command == "gone") {
    if (!waitFor([] { return mainWindow() == nullptr; }, wait)) return false;
    std::printf("gone\n");
    return true;
  }
  std::fprintf(stderr, "driver: unknown command %s\n", command.c_str());
  return false;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::string command = word.substr(0, word.find('='));
    std::string argument = word.find('=') == std::string::npos ? "" : word.substr(word.find('=') + 1);
    if (!run(command, argument)) {
      std::printf("failed\t%s\n", word.c_str());
      std::fflush(stdout);
      return 1;
    }
    std::fflush(stdout);
  }
  return 0;
}
