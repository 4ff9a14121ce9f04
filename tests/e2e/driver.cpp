// Drives the program from outside, as accessibility tools do: finds its windows by caption and
// class, reads their texts and places, presses the button. Each argument is one command; every
// answer is one line of UTF-8 on standard output, its fields key=value separated by tabs. Exit
// status 1 when a command fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "driver_words.h"

static const wchar_t mainCaption[] = L"Retuscanv1.0     By:Ondrik";

static std::wstring windowText(HWND window) {
  wchar_t buffer[1024] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buffer;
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

static bool isPainted(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return false;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return false;
  return true;
}

static bool isReady(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return window && IsWindowVisible(window) && GetForegroundWindow() == window &&
         GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
         (info.hwndFocus == window || IsChild(window, info.hwndFocus)) && isPainted(window);
}

// Whether the program's thread has handled everything queued for it, paints included: a paint of the
// main window (asked for here, and invisible, since nothing is erased) is taken from a queue only once
// no sent, posted or input message is left in it.
static bool isIdleAfterPaintRequest(HWND window, int milliseconds) {
  return window && InvalidateRect(window, nullptr, FALSE) &&
         waitFor([window] { return !IsWindow(window) || isPainted(window); }, milliseconds) && IsWindow(window);
}

// The outer and client rectangles, and what a test needs to see whether the window has its frame:
// the caption style, the caption's height and its colours.
static void printWindow(HWND window) {
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  std::printf("window\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\tclientLeft=%ld\tclientTop=%ld\tclientWidth=%ld\t"
              "clientHeight=%ld\tenabled=%d\tcaptionStyle=%d\tcaptionHeight=%d\tactiveCaption=%06lx\t"
              "gradientActiveCaption=%06lx\n",
              outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x, origin.y,
              client.right, client.bottom, IsWindowEnabled(window) ? 1 : 0, (style & WS_CAPTION) == WS_CAPTION,
              GetSystemMetrics(SM_CYCAPTION), static_cast<unsigned long>(GetSysColor(COLOR_ACTIVECAPTION)),
              static_cast<unsigned long>(GetSysColor(COLOR_GRADIENTACTIVECAPTION)));
}

static bool run(const std::string& command, const std::string& argument) {
  const int wait = argument.empty() ? 0 : std::atoi(argument.c_str());
  if (command == "find") {
    if (!waitFor([] { return mainWindow() && IsWindowVisible(mainWindow()); }, wait)) return false;
    printWindow(mainWindow());
    return true;
  }
  if (command == "ready") {  // shown, in front, the focus inside, and every part of it painted
    if (!waitFor([] { return isReady(mainWindow()); }, wait)) return false;
    printWindow(mainWindow());
    return true;
  }
  // Keys and clicks reach the program through the X server and the Wine desktop in the order they
  // were sent: once a held Ctrl, sent last, shows in the desktop's key state, everything sent before
  // it is queued for the program too.
  if (command == "ctrl-queued") {
    if (!waitFor([] { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }, wait)) return false;
    std::printf("ctrl-queued\n");
    return true;
  }
  if (command == "idle") {
    if (!isIdleAfterPaintRequest(mainWindow(), wait)) return false;
    std::printf("idle\n");
    return true;
  }
  if (command == "screen") {
    HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    std::printf("screen\twidth=%d\theight=%d\tbuttonFace=%06lx\tdepth=%d\n", GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), static_cast<unsigned long>(GetSysColor(COLOR_BTNFACE)), depth);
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
    RECT r;
    GetWindowRect(noticeWindow(), &r);
    std::printf("notice\t%s\tmainEnabled=%d\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\n",
                boxFields(noticeWindow()).c_str(), IsWindowEnabled(mainWindow()) ? 1 : 0, r.left, r.top,
                r.right - r.left, r.bottom - r.top);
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

int main(int argc, char** argv) { return runCommands(argc, argv, run); }
