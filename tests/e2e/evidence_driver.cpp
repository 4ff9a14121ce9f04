// Drives the evidence window from outside, as accessibility tools do: finds it by its class, reads
// its controls' texts and places and its list's rows through list-view messages, and fills in the
// save dialog that it opens. Each argument is one command; every answer is one line of UTF-8, its
// fields key=value separated by tabs. Exit status 1 when a command fails.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_words.h"

static const wchar_t windowClass[] = L"RetuscanEvidenceWindow";

static std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
  return out;
}

static std::wstring windowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::vector<wchar_t> buffer(length + 1, L'\0');
  SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                      5000, nullptr);
  return buffer.data();
}

static HWND mainWindow() { return FindWindowW(windowClass, nullptr); }

static HWND childOfClass(HWND parent, const wchar_t* wanted) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (className(child) == wanted) return child;
  return nullptr;
}

static void printRect(const char* kind, HWND window, const std::string& more = {}) {
  RECT r;
  GetWindowRect(window, &r);
  std::printf("%s\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld%s\n", kind, r.left, r.top, r.right - r.left,
              r.bottom - r.top, more.c_str());
}

// Memory in the window's process, where the list view reads and writes what a message points to.
class RemoteBlock {
 public:
  explicit RemoteBlock(HWND window, size_t size) : size_(size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  bool ok() const { return address_ != nullptr; }
  char* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  bool write(size_t offset, const void* from, size_t length) const {
    return WriteProcessMemory(process_, at(offset), from, length, nullptr) != 0;
  }
  bool read(size_t offset, void* into, size_t length) const {
    return ReadProcessMemory(process_, at(offset), into, length, nullptr) != 0;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

constexpr size_t cellCapacity = 8192;  // characters

static std::wstring cellText(HWND list, const RemoteBlock& block, int item, int column) {
  LVITEMW cell = {};
  cell.iSubItem = column;
  cell.cchTextMax = cellCapacity;
  cell.pszText = reinterpret_cast<LPWSTR>(block.at(sizeof cell));
  if (!block.write(0, &cell, sizeof cell)) return {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(block.at(0)), SMTO_ABORTIFHUNG, 5000, &length);
  std::vector<wchar_t> text(cellCapacity + 1, L'\0');
  block.read(sizeof cell, text.data(), cellCapacity * sizeof(wchar_t));
  return std::wstring(text.data(), std::min<size_t>(length, cellCapacity));
}

static bool printRows(HWND list) {
  const RemoteBlock block(list, sizeof(LVITEMW) + (cellCapacity + 1) * sizeof(wchar_t));
  if (!block.ok()) return false;
  const int items = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  std::printf("rows\tcount=%d\n", items);
  for (int item = 0; item < items; ++item) {
    std::string line = "row";
    for (int column = 0; column < columns; ++column)
      line += "\tc" + std::to_string(column) + "=" + escaped(cellText(list, block, item, column));
    std::printf("%s\n", line.c_str());
  }
  return true;
}

// The item's rectangle on the screen, for a click on it.
static bool printItemRect(HWND list, int item) {
  const RemoteBlock block(list, sizeof(RECT));
  RECT rect = {};
  rect.left = LVIR_LABEL;
  if (!block.ok() || !block.write(0, &rect, sizeof rect) ||
      !SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(block.at(0))) || !block.read(0, &rect, sizeof rect))
    return false;
  MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
  std::printf("item\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\n", rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
  return true;
}

// The column's header on the screen, for a click on it.
static bool printHeaderRect(HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  const RemoteBlock block(list, sizeof(RECT));
  RECT rect = {};
  if (!header || !block.ok() || !SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(block.at(0))) ||
      !block.read(0, &rect, sizeof rect))
    return false;
  MapWindowPoints(header, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
  std::printf("header\tleft=%ld\ttop=%ld\twidth=%ld\theight=%ld\n", rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
  return true;
}

static BOOL CALLBACK printControl(HWND control, LPARAM) {
  printRect("control", control,
            "\tclass=" + utf8(className(control)) + "\tid=" + std::to_string(GetDlgCtrlID(control)) +
                "\tenabled=" + (IsWindowEnabled(control) ? "1" : "0") + "\ttext=" + escaped(windowText(control)));
  return TRUE;
}

struct DialogSearch {
  DWORD process;
  HWND found;
};

static BOOL CALLBACK findDialog(HWND window, LPARAM context) {
  auto* search = static_cast<DialogSearch*>(reinterpret_cast<void*>(context));
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && className(window) == L"#32770" && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The evidence window's own dialog: a file dialog or a message box.
static HWND dialogWindow() {
  DialogSearch search = {0, nullptr};
  if (!mainWindow()) return nullptr;
  GetWindowThreadProcessId(mainWindow(), &search.process);
  EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

static BOOL CALLBACK findEdit(HWND window, LPARAM found) {
  if (className(window) != L"Edit") return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The file name's box of a file dialog: the edit inside its name's combo box (cmb13, which the
// Explorer style wraps in a ComboBoxEx), or its own edit (edt1).
static HWND fileNameBox(HWND dialog) {
  HWND edit = nullptr;
  if (HWND combo = GetDlgItem(dialog, 0x47c)) EnumChildWindows(combo, findEdit, reinterpret_cast<LPARAM>(&edit));
  return edit ? edit : GetDlgItem(dialog, 0x480);
}

static bool run(const std::string& command, const std::string& argument) {
  const int wait = argument.empty() ? 0 : std::atoi(argument.c_str());
  if (command == "ready") {  // shown and painted, the list in it
    if (!waitFor([] { return mainWindow() && IsWindowVisible(mainWindow()) && childOfClass(mainWindow(), WC_LISTVIEWW); }, wait))
      return false;
    RECT client;
    GetClientRect(mainWindow(), &client);
    POINT origin = {0, 0};
    ClientToScreen(mainWindow(), &origin);
    printRect("window", mainWindow(), "\tclientLeft=" + std::to_string(origin.x) + "\tclientTop=" + std::to_string(origin.y) +
                                          "\tclientWidth=" + std::to_string(client.right) +
                                          "\tclientHeight=" + std::to_string(client.bottom) +
                                          "\ttext=" + escaped(windowText(mainWindow())));
    return true;
  }
  if (command == "controls") {
    if (!mainWindow()) return false;
    EnumChildWindows(mainWindow(), printControl, 0);
    return true;
  }
  if (command == "rows") {
    HWND list = mainWindow() ? childOfClass(mainWindow(), WC_LISTVIEWW) : nullptr;
    return list && printRows(list);
  }
  if (command == "item") {
    HWND list = mainWindow() ? childOfClass(mainWindow(), WC_LISTVIEWW) : nullptr;
    return list && printItemRect(list, std::atoi(argument.c_str()));
  }
  if (command == "header") {
    HWND list = mainWindow() ? childOfClass(mainWindow(), WC_LISTVIEWW) : nullptr;
    return list && printHeaderRect(list, std::atoi(argument.c_str()));
  }
  // Whether the window's thread takes a message within the time: a window that reads on its own
  // thread would not.
  if (command == "answers") {
    DWORD_PTR result = 0;
    const bool answered = mainWindow() && SendMessageTimeoutW(mainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, wait, &result);
    std::printf("answers\tanswered=%d\n", answered ? 1 : 0);
    return true;
  }
  if (command == "dialog") {
    if (!waitFor([] { return dialogWindow() != nullptr; }, wait)) return false;
    std::printf("dialog\ttitle=%s\n", escaped(windowText(dialogWindow())).c_str());
    return true;
  }
  // Types the name into the file dialog (to open or to save) and presses its OK button, as a user would.
  if (command == "save-as") {
    HWND dialog = dialogWindow();
    HWND box = dialog ? fileNameBox(dialog) : nullptr;
    if (!box) return false;
    const std::wstring name = wide(argument);
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  }
  if (command == "dialog-controls") {  // for a test that looks for a control that is not there
    HWND dialog = dialogWindow();
    if (!dialog) return false;
    EnumChildWindows(dialog, printControl, 0);
    return true;
  }
  if (command == "no-dialog") {
    if (!waitFor([] { return dialogWindow() == nullptr; }, wait)) return false;
    std::printf("no-dialog\n");
    return true;
  }
  if (command == "close") {
    return mainWindow() && PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
  }
  if (command == "gone") {
    if (!waitFor([] { return mainWindow() == nullptr; }, wait)) return false;
    std::printf("gone\n");
    return true;
  }
  std::fprintf(stderr, "evidence_driver: unknown command %s\n", command.c_str());
  return false;
}

// The arguments in UTF-8 from their UTF-16: a path to type may hold what the ANSI code page cannot.
int main() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; words && i < count; ++i) arguments.push_back(utf8(words[i]));
  LocalFree(words);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  return runCommands(static_cast<int>(argv.size()), argv.data(), run);
}
