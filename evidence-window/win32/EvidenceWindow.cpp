/*
 * Runs the evidence window: paths from a drop or a dialog go to read(), which replaces the current
 * ScanRun with a new one. The run announces its progress with the rowsChanged message, and
 * takeRows then fetches the waiting lines, parses them and adds them to rows_ and to the list.
 * rows_ stays in arrival order and grows until the next read; each list item carries its index
 * there, so sorting moves items and not rows. Selection, sorting and export all go back to rows_.
 * The run must end before the window it was given is destroyed.
 */
#include "evidence-window/win32/EvidenceWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

#include "evidence-window/Csv.h"
#include "evidence-window/Utf16.h"
#include "scanner/platform/Processors.h"

namespace {

const wchar_t evidenceWindowClassName[] = L"RetuscanEvidenceWindow";

enum ControlId { listId = 100, detailsId, pictureId, progressId, countId, openFilesId, openFolderId, stopId, csvId, jsonlId };

constexpr int columnCount = 4;
// The column order is shared: cellText's cases, each row's cells and sortColumn_ use the same
// numbers.
constexpr TextId columnTexts[columnCount] = {TextId::columnFile, TextId::columnAnswer, TextId::columnSavedBy,
                                             TextId::columnWhy};
constexpr int columnWidths[columnCount] = {330, 110, 190, 420};  // at 96 dots per inch

// wchar_t is 16 bits on Windows, so the UTF-16 units are copied one for one, surrogate pairs
// included.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::wstring wideFromUtf8(const std::string& text) { return wide(utf16FromUtf8(text)); }

std::u16string utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Replaces an existing file. True only if every byte was written and the close succeeded as well.
bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    DWORD wrote = 0;
    // WriteFile counts in a DWORD, so a size_t length is cut into pieces of at most 1 MiB; the
    // loop also carries on after a partial write.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1 << 20));
    if (!WriteFile(file, bytes.data() + written, chunk, &wrote, nullptr) || wrote == 0) break;
    written += wrote;
  }
  // CloseHandle stands first so that the handle is closed even when the write fell short.
  return CloseHandle(file) && written == bytes.size();
}

// A filter of the open and save dialogs: pairs of a name and its patterns, each ended by a NUL.
std::wstring filter(std::initializer_list<std::pair<std::wstring, const wchar_t*>> entries) {
  std::wstring out;
  for (const auto& [name, patterns] : entries) {
    out += name + L'\0';
    out += patterns;
    out += L'\0';
  }
  // The list of pairs must end with an additional NUL, which c_str() supplies: "CSV table", NUL,
  // "*.csv", NUL, then the string's own terminator.
  return out;
}

// The open and save dialogs' common part: the owner, the filter and the buffer of the names chosen.
OPENFILENAMEW fileDialog(HWND owner, const std::wstring& filters, std::vector<wchar_t>& names, DWORD flags) {
  // The structure keeps pointers into `filters` and `names`, so both must outlive the dialog call,
  // and `names` must not be resized before it.
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  // The callers fill the buffer with NULs: an empty string here means that no file name is
  // proposed.
  dialog.lpstrFile = names.data();
  dialog.nMaxFile = static_cast<DWORD>(names.size());
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | flags;
  return dialog;
}

}  // namespace

EvidenceWindow::EvidenceWindow(Language language)
    : language_(language), drop_([this](std::vector<std::wstring>&& paths) { read(std::move(paths)); }) {}

EvidenceWindow::~EvidenceWindow() {
  // The run holds this window's handle, so it ends first. After an ordinary close both steps find
  // nothing left to do, since WM_DESTROY has reset the run and WM_NCDESTROY has cleared the
  // handle.
  run_.reset();
  destroyWindow();
}

std::wstring EvidenceWindow::says(TextId id) const { return wide(text(id, language_)); }

// False when the class, the window or one of its controls cannot be made; a window already created
// then remains until the destructor destroys it.
bool EvidenceWindow::create(HINSTANCE instance, int show) {
  const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HDC screen = GetDC(nullptr);
  // Read before anything is sized, because the window's own dimensions below are already scaled.
  dpi_ = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  const WindowClassLook look = {reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                LoadIconW(instance, L"DEFAULT_ICON"), LoadIconW(instance, L"DEFAULT_ICON")};
  if (!registerWindowClass(instance, evidenceWindowClassName, look)) return false;
  // The returned handle is not needed: window() is set during WM_NCCREATE, and a creation that
  // fails after that clears it again at WM_NCDESTROY.
  CreateWindowExW(WS_EX_APPWINDOW, evidenceWindowClassName, says(TextId::caption).c_str(), WS_OVERLAPPEDWINDOW,
                  CW_USEDEFAULT, CW_USEDEFAULT, scaled(1000), scaled(640), nullptr, nullptr, instance,
                  creationParameter());
  if (!window() || !createControls(instance)) return false;
  // The controls start as 10 by 10 boxes in the corner, and a WM_SIZE sent before they existed was
  // ignored, so they are placed here.
  layOut();
  showCounts();
  ShowWindow(window(), show);
  UpdateWindow(window());
  SetFocus(list_);
  return true;
}

bool EvidenceWindow::createControls(HINSTANCE instance) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  // If the metrics cannot be read, font_ stays empty and the controls get the stock font.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
  // A child window has no menu, so that argument carries the control's id, which comes back in the
  // low word of WM_COMMAND. WM_SETFONT does not hand over the font: font_ has to outlive the
  // controls that use it.
  const auto child = [&](const wchar_t* className, const std::wstring& text, DWORD style, DWORD extended, int id) {
    HWND control = CreateWindowExW(extended, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                   window(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get() ? font_.get() : GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return control;
  };
  openFilesButton_ = child(L"BUTTON", says(TextId::openFiles), WS_TABSTOP | BS_PUSHBUTTON, 0, openFilesId);
  openFolderButton_ = child(L"BUTTON", says(TextId::openFolder), WS_TABSTOP | BS_PUSHBUTTON, 0, openFolderId);
  // Disabled from the start, as there is no run to stop; showCounts switches it once there is one.
  stopButton_ = child(L"BUTTON", says(TextId::stop), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, stopId);
  csvButton_ = child(L"BUTTON", says(TextId::exportCsv), WS_TABSTOP | BS_PUSHBUTTON, 0, csvId);
  jsonlButton_ = child(L"BUTTON", says(TextId::exportJsonl), WS_TABSTOP | BS_PUSHBUTTON, 0, jsonlId);
  progress_ = child(PROGRESS_CLASSW, L"", 0, 0, progressId);
  count_ = child(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, countId);
  list_ = child(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, WS_EX_CLIENTEDGE, listId);
  details_ = child(L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE,
                   detailsId);
  if (!openFilesButton_ || !openFolderButton_ || !stopButton_ || !csvButton_ || !jsonlButton_ || !progress_ ||
      !count_ || !list_ || !details_ || !picture_.create(instance, window(), pictureId))
    return false;
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  for (int column = 0; column < columnCount; ++column) {
    // pszText is a pointer to writable text, hence a local copy and not a temporary's c_str().
    std::wstring name = says(columnTexts[column]);
    LVCOLUMNW header = {};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    header.pszText = &name[0];
    header.cx = scaled(columnWidths[column]);
    header.iSubItem = column;
    ListView_InsertColumn(list_, column, &header);
  }
  // The list and the window itself take drops, so that a drop anywhere on the window counts.
  drop_.registerFor(list_);
  drop_.registerFor(window());
  return true;
}

// Places everything from the client size alone, so it can be repeated at each WM_SIZE. Widths and
// heights that depend on that size are held at 0 or more, as a small window would otherwise give
// negative ones.
void EvidenceWindow::layOut() {
  RECT client;
  GetClientRect(window(), &client);
  const int margin = scaled(8), buttonHeight = scaled(28), gap = scaled(6);
  int x = margin;
  for (HWND button : {openFilesButton_, openFolderButton_, stopButton_, csvButton_, jsonlButton_}) {
    MoveWindow(button, x, margin, scaled(110), buttonHeight, TRUE);
    x += scaled(110) + gap;
  }
  MoveWindow(progress_, x + gap, margin + scaled(4), scaled(150), buttonHeight - scaled(8), TRUE);
  x += gap + scaled(150) + gap;
  MoveWindow(count_, x, margin, std::max<int>(client.right - x - margin, 0), buttonHeight, TRUE);
  const int top = margin + buttonHeight + margin, height = std::max<int>(client.bottom - top - margin, 0);
  // At 96 dots per inch a client area of 1000 by 640 gives top 44 and height 588. The list is
  // (1000 - 24) * 3 / 5 = 585 wide, which leaves 391 for the side. The picture gets min(294, 260)
  // = 260 in height and the details the remaining 320.
  const int listWidth = std::max<int>((client.right - 3 * margin) * 3 / 5, 0);
  MoveWindow(list_, margin, top, listWidth, height, TRUE);
  const int sideLeft = margin + listWidth + margin, sideWidth = std::max<int>(client.right - sideLeft - margin, 0);
  const int pictureHeight = std::min(height / 2, scaled(260));
  MoveWindow(picture_.window(), sideLeft, top, sideWidth, pictureHeight, TRUE);
  MoveWindow(details_, sideLeft, top + pictureHeight + margin, sideWidth, std::max(height - pictureHeight - margin, 0), TRUE);
}

// Starts over with new paths. The old run ends before its rows are cleared; a rowsChanged still in
// the queue does no harm, because takeRows asks whichever run is current.
void EvidenceWindow::read(std::vector<std::wstring> paths) {
  run_.reset();
  rows_.clear();
  ListView_DeleteAllItems(list_);
  SetWindowTextW(details_, L"");
  picture_.clear();
  // No sorting: the new rows stay in arrival order until a heading is clicked.
  sortColumn_ = -1;
  const unsigned workers = std::max(1u, processorsAvailable());
  run_ = std::make_unique<ScanRun>(window(), rowsChanged, std::move(paths), workers);
  showCounts();
}

// The text of one cell. takeRows stores the results, so that sorting compares finished strings and
// does not build them for each comparison.
std::wstring EvidenceWindow::cellText(const EvidenceRow& row, int column) const {
  switch (column) {
    case 0: return wideFromUtf8(row.path);
    case 1: return wide(answerText(row, language_));
    case 2: return wideFromUtf8(row.savedBy);
    case 3: return wideFromUtf8(row.why);
  }
  return {};
}

void EvidenceWindow::takeRows() {
  // A rowsChanged can be handled when there is no run.
  if (!run_) return;
  std::vector<ScanRun::Row> lines = run_->takeRows();
  // Painting is held back while the batch goes in, so that the list does not redraw for each row.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  for (ScanRun::Row& line : lines) {
    ListedRow listed;
    // The line still gets its row: this status is not one that read() accepts, so the answer
    // column shows "unreadable: the row could not be read".
    if (!parseEvidenceRow(line.line, listed.row)) {
      listed.row.status = "unreadable";
      listed.row.reason = "the row could not be read";
    }
    listed.file = std::move(line.file);
    for (int column = 0; column < columnCount; ++column) listed.cells.push_back(cellText(listed.row, column));
    rows_.push_back(std::move(listed));
    const int index = static_cast<int>(rows_.size() - 1);
    // Taken after the move into rows_, since `listed` has given up its strings by then.
    // &cells[n][0] is valid for an empty cell too, where it points at the terminator.
    std::vector<std::wstring>& cells = rows_.back().cells;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = &cells[0][0];
    // The index in rows_, which remains right when sorting changes the item's position. `at` below
    // is that position and serves only to fill in the other columns.
    item.lParam = index;
    const int at = ListView_InsertItem(list_, &item);
    for (int column = 1; column < columnCount; ++column) ListView_SetItemText(list_, at, column, &cells[column][0]);
  }
  // Rows that come after the user sorted the list take their places in its order.
  if (sortColumn_ >= 0 && !lines.empty()) ListView_SortItems(list_, compareRows, reinterpret_cast<LPARAM>(this));
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  // What was not painted while redrawing was off has to be asked for now.
  if (!lines.empty()) InvalidateRect(list_, nullptr, FALSE);
  showCounts();
}

void EvidenceWindow::showCounts() {
  // Before the first read, the place of the counts tells the user what to do.
  if (!run_) {
    SetWindowTextW(count_, says(TextId::emptyList).c_str());
    return;
  }
  const ScanRun::Counts counts = run_->counts();
  const std::u16string found = utf16(std::to_wstring(counts.found)), read = utf16(std::to_wstring(counts.read));
  std::u16string shown;
  if (counts.finished)
    shown = counts.stopped ? filledText(TextId::countStopped, language_, read, found)
                           : filledText(TextId::countDone, language_, read);
  else if (counts.walking)
    shown = filledText(TextId::countWalking, language_, found);
  else
    shown = filledText(TextId::countScanning, language_, read, found);
  SetWindowTextW(count_, wide(shown).c_str());
  // The range is at least 1 so that an empty run can also end with a full bar: with 0 files found,
  // a finished run sets position 1 of 1. A stopped run keeps the position it had reached.
  SendMessageW(progress_, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::max<size_t>(counts.found, 1)));
  SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(counts.finished && !counts.stopped ? std::max<size_t>(counts.found, 1) : counts.read), 0);
  // Off as soon as a stop is requested, even if the run has not finished yet.
  EnableWindow(stopButton_, !counts.finished && !counts.stopped);
}

// `item` is a position in the list as now sorted; its lParam leads to the row. The range check
// matters because read() empties rows_ before the list.
void EvidenceWindow::showSelected(int item) {
  LVITEMW wanted = {};
  wanted.mask = LVIF_PARAM;
  wanted.iItem = item;
  if (!ListView_GetItem(list_, &wanted) || wanted.lParam < 0 || static_cast<size_t>(wanted.lParam) >= rows_.size())
    return;
  const ListedRow& listed = rows_[static_cast<size_t>(wanted.lParam)];
  SetWindowTextW(details_, wide(detailsText(listed.row, language_)).c_str());
  picture_.showFile(listed.file);
}

// The list calls this with the two items' lParam values, which are indexes into rows_, and with
// the window that sortBy or takeRows passed along.
int CALLBACK EvidenceWindow::compareRows(LPARAM first, LPARAM second, LPARAM window) {
  const auto* self = reinterpret_cast<const EvidenceWindow*>(window);
  const size_t column = static_cast<size_t>(self->sortColumn_);
  const std::wstring& a = self->rows_[static_cast<size_t>(first)].cells[column];
  const std::wstring& b = self->rows_[static_cast<size_t>(second)].cells[column];
  // CompareStringW answers 1, 2 or 3 for less, equal or greater; taking away CSTR_EQUAL, which is
  // 2, gives -1, 0 or 1. Case is ignored, so "A.jpg" and "a.jpg" count as equal.
  const int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
  // Equal cells keep the walk's order, whichever way the column is sorted.
  if (order == 0) return first < second ? -1 : first > second ? 1 : 0;
  return self->sortAscending_ ? order : -order;
}

void EvidenceWindow::sortBy(int column) {
  // Must come before sortColumn_ changes: a second click on the same column turns the order round,
  // and another column starts ascending.
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = column;
  ListView_SortItems(list_, compareRows, reinterpret_cast<LPARAM>(this));
}

void EvidenceWindow::openFiles() {
  // One buffer takes the folder and all the chosen names, hence 65536 characters.
  std::vector<wchar_t> names(1 << 16, L'\0');
  const std::wstring filters = filter({{says(TextId::filterPictures), L"*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.ico;*.cur;*.pcx"},
                                       {says(TextId::filterAll), L"*.*"}});
  OPENFILENAMEW dialog = fileDialog(window(), filters, names, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  if (!GetOpenFileNameW(&dialog)) return;
  // One file: its whole path. Several: the folder, then each name, NUL after each, NUL at the end.
  std::vector<std::wstring> parts;
  // Each step skips a name and its NUL; the empty string after the last name ends the loop.
  for (const wchar_t* part = names.data(); *part; part += wcslen(part) + 1) parts.emplace_back(part);
  std::vector<std::wstring> paths;
  if (parts.size() == 1) paths = parts;
  // "C:\pics", "a.jpg", "b.png" become two whole paths. A drive root such as "D:\" already ends in
  // a backslash and gets no second one. With a single part this loop does not run.
  for (size_t i = 1; i < parts.size(); ++i)
    paths.push_back(parts[0] + (parts[0].empty() || parts[0].back() == L'\\' ? L"" : L"\\") + parts[i]);
  if (!paths.empty()) read(std::move(paths));
}

void EvidenceWindow::openFolder() {
  const std::wstring title = says(TextId::chooseFolder);
  BROWSEINFOW browse = {};
  browse.hwndOwner = window();
  browse.lpszTitle = title.c_str();
  // The new dialog style needs COM initialized on this thread as a single-threaded apartment.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (!chosen) return;
  // Longer than MAX_PATH, which is why the Ex function, which takes the buffer's size, is used.
  std::vector<wchar_t> path(32768, L'\0');
  const bool named = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
  // The shell allocated the item list and the caller frees it, whether or not it named a path.
  CoTaskMemFree(chosen);
  if (named) read({std::wstring(path.data())});
}

void EvidenceWindow::exportRows(bool csv) {
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring filters = csv ? filter({{says(TextId::filterCsv), L"*.csv"}}) : filter({{says(TextId::filterJsonl), L"*.jsonl"}});
  OPENFILENAMEW dialog = fileDialog(window(), filters, name, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
  dialog.lpstrDefExt = csv ? L"csv" : L"jsonl";
  if (!GetSaveFileNameW(&dialog)) return;
  // The walk's order, as the console program writes its rows, whatever column the list is sorted by.
  std::vector<const EvidenceRow*> rows;
  // Collected after the dialog has closed: messages are handled while it is up, so new rows can
  // arrive and move rows_ in memory, which would leave earlier pointers dangling. Rows that came
  // in meanwhile are exported too.
  for (const ListedRow& listed : rows_) rows.push_back(&listed.row);
  if (!writeWholeFile(name.data(), csv ? csvText(rows, language_) : jsonlText(rows)))
    MessageBoxW(window(), says(TextId::exportFailed).c_str(), says(TextId::caption).c_str(), MB_OK | MB_ICONWARNING);
}

LRESULT EvidenceWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case rowsChanged:
      takeRows();
      return 0;
    case WM_SIZE:
      // WM_SIZE can come during creation, before there is anything to place.
      if (list_) layOut();
      return 0;
    case WM_CLOSE:
      // Not while one of its dialogs is up (the window is then disabled): the dialog, whose owner
      // this is, answers first.
      if (!IsWindowEnabled(window())) return 0;
      break;
    // Can arrive before the controls exist; it needs nothing but the scale.
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {scaled(720), scaled(400)};
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case openFilesId: openFiles(); return 0;
          case openFolderId: openFolder(); return 0;
          case stopId:
            if (run_) run_->stop();
            // Shows the effect of the stop at once, without waiting for the run's next message.
            showCounts();
            return 0;
          case csvId: exportRows(true); return 0;
          case jsonlId: exportRows(false); return 0;
        }
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != list_) break;
      if (header->code == LVN_COLUMNCLICK) {
        sortBy(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        return 0;
      }
      if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The list reports each state change, including focus and deselection. Only the step from
        // unselected to selected loads the details and the picture.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
          showSelected(change->iItem);
        return 0;
      }
      break;
    }
    case WM_DESTROY:
      // While the windows still exist: the platform lets go of the drop target.
      FileDrop::revokeFor(list_);
      FileDrop::revokeFor(window());
      // Ends the run while its window handle is still valid; the quit message then ends the
      // message loop.
      run_.reset();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window(), message, wParam, lParam);
}
