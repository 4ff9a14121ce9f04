/*
 * Shows one picture file in a child window, shrunk to fit and centred. showFile reads and decodes
 * the file to learn its size, then gives the bytes to display_, which WM_PAINT has draw inside
 * pictureRect. The bytes, the size and the display's picture belong together: clear empties them
 * all, and showFile begins with it, so that a file without a usable picture leaves the view empty.
 */
#include "evidence-window/win32/PictureView.h"

#include <variant>

#include "picture/Decoders.h"
#include "picture/win32/FileBytes.h"

static const wchar_t pictureViewClassName[] = L"RetuscanEvidencePicture";

PictureView::~PictureView() {
  display_.release();
  destroyWindow();
}

bool PictureView::create(HINSTANCE instance, HWND parent, int id) {
  if (!registerWindowClass(instance, pictureViewClassName)) return false;
  background_.reset(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  CreateWindowExW(WS_EX_CLIENTEDGE, pictureViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, creationParameter());
  return window() != nullptr;
}

void PictureView::clear() {
  display_.release();
  bytes_ = ByteSet();
  width_ = height_ = 0;
  InvalidateRect(window(), nullptr, FALSE);
}

void PictureView::showFile(const std::wstring& path) {
  clear();
  // The ANSI name is only looked at for being there: the UTF-16 one names the file.
  bytes_ = readFileBytes("-", path.c_str());
  DecodedPicture decoded;
  if (bytesLength(bytes_) == 0 || decodePicture(bytes_, false, decoded) != DecodeStatus::decoded) {
    bytes_ = ByteSet();
    return;
  }
  // Any other kind of decoded picture would leave both at 0 and be dropped below.
  if (const auto* still = std::get_if<StillPicture>(&decoded)) width_ = still->width, height_ = still->height;
  else if (const auto* icon = std::get_if<IconImage>(&decoded)) width_ = icon->width, height_ = icon->height;
  if (width_ <= 0 || height_ <= 0) {
    bytes_ = ByteSet();
    width_ = height_ = 0;
    return;
  }
  display_.show(bytes_, false);
  InvalidateRect(window(), nullptr, FALSE);
}

// The largest rectangle of the picture's shape inside the view, centred, never larger than the picture.
RECT PictureView::pictureRect() const {
  RECT client;
  GetClientRect(window(), &client);
  const long long roomWidth = client.right, roomHeight = client.bottom;
  long long width = width_, height = height_;
  // Width is fitted first, then height, each scaling the other side before it changes itself. A
  // 4000 by 3000 picture in an 800 by 300 view becomes 800 by 600, then 400 by 300, at left 200
  // and top 0. No division meets a zero: each divisor has just been found larger than the room.
  if (width > roomWidth) height = height * roomWidth / width, width = roomWidth;
  if (height > roomHeight) width = width * roomHeight / height, height = roomHeight;
  // A long, thin picture can round to nothing: 5000 by 2 in a view 1000 wide gives a height of 0,
  // kept here at 1.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  const long left = static_cast<long>((roomWidth - width) / 2), top = static_cast<long>((roomHeight - height) / 2);
  return {left, top, left + static_cast<long>(width), top + static_cast<long>(height)};
}

LRESULT PictureView::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills all of it
    case WM_SIZE:
      display_.forgetDrawing();
      // A new size moves the centred picture, so the whole view is repainted, not just the part
      // uncovered.
      InvalidateRect(window(), nullptr, FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window(), &paint);
      RECT client;
      GetClientRect(window(), &client);
      if (!display_.hasPicture()) {
        FillRect(dc, &client, background_.get());
      } else {
        const RECT shown = pictureRect();
        // Around the picture, then the picture itself, so that nothing is painted twice.
        const RECT bands[] = {{0, 0, client.right, shown.top}, {0, shown.bottom, client.right, client.bottom},
                              {0, shown.top, shown.left, shown.bottom}, {shown.right, shown.top, client.right, shown.bottom}};
        // In that 800 by 300 example the upper and lower bands are empty, and the side bands run
        // from 0 to 200 and from 600 to 800.
        for (const RECT& band : bands) FillRect(dc, &band, background_.get());
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const Rgb background = {GetRValue(face), GetGValue(face), GetBValue(face)};
        // The origin moves to the picture's corner, so that display_ gets a rectangle starting at
        // 0, 0; restoring the DC undoes the move.
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, shown.left, shown.top, nullptr);
        const RECT local = {0, 0, shown.right - shown.left, shown.bottom - shown.top};
        display_.paint(window(), dc, local, background, background_.get());
        RestoreDC(dc, saved);
      }
      EndPaint(window(), &paint);
      return 0;
    }
  }
  return DefWindowProcW(window(), message, wParam, lParam);
}
