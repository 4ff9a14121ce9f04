#include "app/Label.h"

#include <utility>

#include "app/Colours.h"
#include "app/Gbk.h"
#include "app/WindowObject.h"

static const wchar_t labelClassName[] = L"RetuscanLabel";

static UINT drawTextFormat(const LabelLook& look) {
  static const UINT horizontal[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  static const UINT vertical[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
  // One line, clipped at the edges; without DT_NOPREFIX an ampersand underlines the next character.
  return DT_SINGLELINE | horizontal[look.horizontal] | vertical[look.vertical];
}

void paintLabel(HDC dc, const RECT& client, const LabelLook& look, TextRef text) {
  HBRUSH background = CreateSolidBrush(resolveColour(look.backgroundColour));
  FillRect(dc, &client, background);
  DeleteObject(background);
  if (textLength(text) == 0) return;

  HFONT font = look.font ? look.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ previousFont = SelectObject(dc, font);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColour = SetTextColor(dc, resolveColour(look.textColour));
  const WideText wide = wideFromGbk(text);
  RECT box = client;
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, drawTextFormat(look));
  SetTextColor(dc, previousColour);
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
}

Label::~Label() {
  if (window_) DestroyWindow(window_);
  if (ownFont_) DeleteObject(ownFont_);
}

bool Label::registerWindowClass(HINSTANCE instance) {
  return ::registerWindowClass(instance, labelClassName, ownedWindowProcedure<Label>);
}

static HFONT createFont(const FontSetting& setting) {
  if (!setting.face) return nullptr;
  // A negative height asks for the character height without the internal leading.
  return CreateFontW(-setting.characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     wideFromGbk(setting.face).c_str());
}

bool Label::create(HWND parent, const ControlLayout& layout, const LabelStyle& style) {
  ownFont_ = createFont(style.font);
  look_ = {ownFont_, style.textColour, defaultColour, style.horizontal, style.vertical};
  text_ = textFromAddress(layout.content);
  window_ = CreateWindowExW(0, labelClassName, nullptr, WS_CHILD, layout.left, layout.top,
                            layout.width, layout.height, parent, nullptr,
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
  return window_ != nullptr;
}

void Label::setText(Text text) {
  text_ = std::move(text);
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void Label::onPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  paintLabel(dc, client, look_, text_);
  EndPaint(window_, &paint);
}

LRESULT Label::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills the whole client area itself
    case WM_PAINT: onPaint(); return 0;
    case WM_GETTEXTLENGTH: return wideLengthOfGbk(text_);
    case WM_GETTEXT: return copyWideFromGbk(text_, reinterpret_cast<wchar_t*>(lParam), static_cast<int>(wParam));
    case WM_SETTEXT: return FALSE;  // the text changes only through setText
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(look_.font ? look_.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}
