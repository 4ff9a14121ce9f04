// The text control: a window of its own that paints its text on one line.
#pragma once
#include <windows.h>

#include "app/ChildControl.h"
#include "app/Layout.h"
#include "identify/Identification.h"
#include "picture/win32/Owned.h"
#include "values/Text.h"

struct LabelLook {
  HFONT font;  // null: the default GUI font
  Colour textColour;
  Colour backgroundColour;
  Alignment horizontal;
  Alignment vertical;
};

// Painting, split from the window so that it can be drawn into any device context.
void paintLabel(HDC dc, const RECT& client, const LabelLook& look, TextRef text);

// The label's text, not a copy, answers for the window text (WM_GETTEXT, WM_GETTEXTLENGTH), so that
// a new text cannot fail halfway between the label and its window; WM_GETFONT gives the font it
// draws with.
class Label final : public TextLabel, public ChildControl {
 public:
  Label() = default;
  ~Label() override;

  static bool registerWindowClass(HINSTANCE instance);
  bool create(HWND parent, const ControlLayout& layout, const LabelStyle& style);

  void setText(Text text) override;
  TextRef text() const { return text_; }

 private:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void paint(HDC dc, const RECT& client) override;

  OwnedFont ownFont_;
  LabelLook look_ = {};
  Text text_;
};
