/*
 * Paints one line of GBK text over a filled background, with the font, colours and alignment
 * gathered in a LabelLook. create sets the font, look and text before it makes the window; setText
 * later replaces the text and asks for a repaint. Painting and the window-text messages read the
 * same text_, converting it to UTF-16 on each use.
 */
#include "app/Label.h"

#include <utility>

#include "app/Colours.h"
#include "app/Gbk.h"

static const wchar_t labelClassName[] = L"RetuscanLabel";

static UINT drawTextFormat(const LabelLook& look) {
  // Indexed by Alignment: alignCentre is 1 and picks DT_CENTER and DT_VCENTER. DT_VCENTER and
  // DT_BOTTOM take effect only together with DT_SINGLELINE.
  static const UINT horizontal[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  static const UINT vertical[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
  // One line, clipped at the edges; without DT_NOPREFIX an ampersand underlines the next character.
  return DT_SINGLELINE | horizontal[look.horizontal] | vertical[look.vertical];
}

static void fillBackground(HDC dc, const RECT& client, Colour colour) {
  const OwnedBrush background(CreateSolidBrush(resolveColour(colour)));
  FillRect(dc, &client, background.get());
}

void paintLabel(HDC dc, const RECT& client, const LabelLook& look, TextRef text) {
  fillBackground(dc, client, look.backgroundColour);
  // The background is already filled, so a label whose text became empty keeps nothing of the old
  // one.
  if (textLength(text) == 0) return;

  const SelectedObject font(dc, look.font ? look.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColour = SetTextColor(dc, resolveColour(look.textColour));
  const WideText wide = wideFromGbk(text);
  RECT box = client;
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, drawTextFormat(look));
  SetTextColor(dc, previousColour);
  SetBkMode(dc, previousMode);
}

Label::~Label() { destroyWindow(); }

bool Label::registerWindowClass(HINSTANCE instance) { return ::registerWindowClass(instance, labelClassName); }

static OwnedFont createFont(const FontSetting& setting) {
  // An empty OwnedFont leaves look_.font null, and painting and WM_GETFONT then take the stock
  // font.
  if (!setting.face) return OwnedFont();
  // A negative height asks for the character height without the internal leading.
  return OwnedFont(CreateFontW(-setting.characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     wideFromGbk(setting.face).c_str()));
}

bool Label::create(HWND parent, const ControlLayout& layout, const LabelStyle& style) {
  ownFont_ = createFont(style.font);
  // look_ only borrows the handle; ownFont_ has to keep the font for as long as look_ names it.
  look_ = {ownFont_.get(), style.textColour, defaultColour, style.horizontal, style.vertical};
  text_ = textFromAddress(layout.content);
  return createWindow(labelClassName, parent, layout, 0);
}

void Label::setText(Text text) {
  text_ = std::move(text);
  redrawWindow();
}

void Label::paint(HDC dc, const RECT& client) { paintLabel(dc, client, look_, text_); }

LRESULT Label::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETTEXTLENGTH: return wideLengthOfGbk(text_);
    // wParam counts the terminator too: "未发现" is 6 GBK bytes but 3 units, so 4 takes it whole and
    // 3 cuts it to two characters.
    case WM_GETTEXT: return copyWideFromGbk(text_, reinterpret_cast<wchar_t*>(lParam), static_cast<int>(wParam));
    case WM_SETTEXT: return FALSE;  // the text changes only through setText
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(look_.font ? look_.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  }
  return ChildControl::handleMessage(message, wParam, lParam);
}
