// The evidence window: a list of every dropped or opened file with its answer, who saved it and
// why; the selected file's evidence, history and picture beside it; export of the list.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/WindowObject.h"
#include "evidence-window/EvidenceRow.h"
#include "evidence-window/Texts.h"
#include "evidence-window/win32/FileDrop.h"
#include "evidence-window/win32/PictureView.h"
#include "evidence-window/win32/ScanRun.h"
#include "picture/win32/Owned.h"

class EvidenceWindow final : public WindowObject {
 public:
  explicit EvidenceWindow(Language language);
  ~EvidenceWindow();
  bool create(HINSTANCE instance, int show);
  // A new list of what lies under the paths, in the walk's order; any reading under way stops.
  void read(std::vector<std::wstring> paths);

 private:
  enum { rowsChanged = WM_APP + 1 };
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool createControls(HINSTANCE instance);
  void layOut();
  void takeRows();
  void showCounts();
  void showSelected(int item);
  void sortBy(int column);
  void openFiles();
  void openFolder();
  void exportRows(bool csv);
  std::wstring says(TextId id) const;
  std::wstring cellText(const EvidenceRow& row, int column) const;
  int scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  static int CALLBACK compareRows(LPARAM first, LPARAM second, LPARAM window);

  Language language_;
  int dpi_ = 96;
  OwnedFont font_;
  HWND list_ = nullptr, details_ = nullptr, progress_ = nullptr, count_ = nullptr;
  HWND openFilesButton_ = nullptr, openFolderButton_ = nullptr, stopButton_ = nullptr, csvButton_ = nullptr,
       jsonlButton_ = nullptr;
  PictureView picture_;
  FileDrop drop_;
  // A row of the list: the file as the walk named it (which the row's path, an escaped form, may not
  // name), and its cells as shown, made once for the list and for each sort.
  struct ListedRow {
    EvidenceRow row;
    std::wstring file;
    std::vector<std::wstring> cells;
  };
  std::vector<ListedRow> rows_;  // in the walk's order; each list item holds its row's index
  std::unique_ptr<ScanRun> run_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};
