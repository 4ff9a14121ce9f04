#include <gtest/gtest.h>

#include "app/Label.h"
#include "app/Layout.h"
#include "tests/win/Canvas.h"

namespace {

COLORREF buttonFace() { return GetSysColor(COLOR_BTNFACE); }

LabelLook lookOf(Alignment horizontal, Alignment vertical = alignCentre) {
  return {nullptr, red, defaultColour, horizontal, vertical};
}

Ink inkOf(const char* text, const LabelLook& look, int width = 216, int height = 24) {
  Canvas canvas(width, height);
  paintLabel(canvas.dc(), canvas.rect(), look, text);
  return findInk(canvas, buttonFace());
}

TEST(LabelPainting, EmptyTextLeavesOnlyTheButtonFace) {
  Canvas canvas(40, 16);
  // Paint something else first, so that the fill itself is seen.
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all = canvas.rect();
  FillRect(canvas.dc(), &all, blue);
  DeleteObject(blue);
  paintLabel(canvas.dc(), canvas.rect(), lookOf(alignStart), "");
  EXPECT_TRUE(findInk(canvas, buttonFace()).empty());
}

TEST(LabelPainting, TextIsDrawnInItsColourOnTheButtonFace) {
  Canvas canvas(100, 16);
  paintLabel(canvas.dc(), canvas.rect(), lookOf(alignStart), "HHHH");
  int reds = 0;  // smoothed edges blend into the background, so count clearly red pixels
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const COLORREF pixel = canvas.at(x, y);
      if (GetRValue(pixel) > 200 && GetGValue(pixel) < 120 && GetBValue(pixel) < 120) ++reds;
    }
  EXPECT_GT(reds, 10);
  EXPECT_EQ(canvas.at(99, 0), buttonFace());
}

struct AlignmentCase {
  Alignment horizontal;
  Alignment vertical;
  const char* name;
};

class LabelAlignment : public testing::TestWithParam<AlignmentCase> {};

TEST_P(LabelAlignment, PlacesTheTextAsSet) {
  const AlignmentCase& c = GetParam();
  const int width = 200, height = 40;
  Ink ink = inkOf("HHH", lookOf(c.horizontal, c.vertical), width, height);
  ASSERT_FALSE(ink.empty());
  const int slack = 3;
  switch (c.horizontal) {
    case alignStart: EXPECT_LE(ink.left, slack); break;
    case alignCentre: EXPECT_NEAR(ink.left + ink.right, width - 1, 2 * slack); break;
    case alignEnd: EXPECT_GE(ink.right, width - 1 - slack); break;
  }
  // Letters have no descender, so their ink sits inside the cell with the internal leading on top.
  switch (c.vertical) {
    case alignStart: EXPECT_LE(ink.top, 6); break;
    case alignCentre: EXPECT_NEAR(ink.top + ink.bottom, height - 1, 8); break;
    case alignEnd: EXPECT_GE(ink.bottom, height - 1 - 6); break;
  }
}

INSTANTIATE_TEST_SUITE_P(AllNine, LabelAlignment,
                         testing::Values(AlignmentCase{alignStart, alignStart, "LeftTop"},
                                         AlignmentCase{alignCentre, alignStart, "CentreTop"},
                                         AlignmentCase{alignEnd, alignStart, "RightTop"},
                                         AlignmentCase{alignStart, alignCentre, "LeftCentre"},
                                         AlignmentCase{alignCentre, alignCentre, "Centre"},
                                         AlignmentCase{alignEnd, alignCentre, "RightCentre"},
                                         AlignmentCase{alignStart, alignEnd, "LeftBottom"},
                                         AlignmentCase{alignCentre, alignEnd, "CentreBottom"},
                                         AlignmentCase{alignEnd, alignEnd, "RightBottom"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LabelPainting, LongTextStaysOnOneLineAndIsCutAtTheRightEdge) {
  const char* longText = "Adobe Photoshop CC (Windows) Adobe Photoshop CC (Windows) Adobe Photoshop";
  Ink ink = inkOf(longText, lookOf(alignStart), 120, 40);
  EXPECT_GE(ink.right, 117);  // runs to the edge
  EXPECT_LT(ink.bottom - ink.top, 16);  // no second line
}

TEST(LabelPainting, AmpersandUnderlinesTheNextCharacterAndIsNotDrawn) {
  Ink plain = inkOf("AB", lookOf(alignStart));
  Ink marked = inkOf("A&B", lookOf(alignStart));
  EXPECT_NEAR(marked.width(), plain.width(), 1);  // no ampersand drawn
  EXPECT_GT(marked.pixels, plain.pixels);          // the underline
  EXPECT_GT(marked.bottom, plain.bottom);          // below the letters
}

TEST(LabelPainting, TwoAmpersandsDrawOne) {
  Ink plain = inkOf("AB", lookOf(alignStart));
  Ink doubled = inkOf("A&&B", lookOf(alignStart));
  EXPECT_GT(doubled.width(), plain.width() + 3);  // an ampersand between the letters
  EXPECT_EQ(doubled.bottom, plain.bottom);         // and no underline
}

TEST(LabelPainting, ChineseTextIsReadAsGbk) {
  // "未发现": three wide characters, not six narrow ones.
  Ink chinese = inkOf("\xCE\xB4\xB7\xA2\xCF\xD6", lookOf(alignStart));
  Ink six = inkOf("......", lookOf(alignStart));
  ASSERT_FALSE(chinese.empty());
  EXPECT_GT(chinese.bottom - chinese.top, 7);
  EXPECT_NE(chinese.width(), six.width());
}

class LabelWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Label::registerWindowClass(GetModuleHandleW(nullptr)));
    parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(label.create(parent, layout, style));
  }
  void TearDown() override { DestroyWindow(parent); }

  std::wstring windowText() {
    wchar_t buffer[256] = {};
    SendMessageW(label.window(), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

  LabelStyle style = {{nullptr, 0}, red, alignStart, alignCentre};
  ControlLayout layout = {Control::toolValueLabel, "toolValueLabel", "", ControlKind::label, 10, 10, 208, 16,
                          "\xCE\xB4\xB7\xA2\xCF\xD6", &style};
  HWND parent = nullptr;
  Label label;
};

TEST_F(LabelWindow, StartsWithItsContentAsWindowText) {
  EXPECT_EQ(windowText(), L"未发现");
  EXPECT_STREQ(textChars(label.text()), "\xCE\xB4\xB7\xA2\xCF\xD6");
}

TEST_F(LabelWindow, SetTextKeepsACopyAndMirrorsIt) {
  char mine[] = "Adobe Photoshop CC (Windows)";
  label.setText(mine);
  mine[0] = 'X';
  EXPECT_STREQ(textChars(label.text()), "Adobe Photoshop CC (Windows)");
  EXPECT_EQ(windowText(), L"Adobe Photoshop CC (Windows)");
  label.setText("");
  EXPECT_EQ(textLength(label.text()), 0);
  EXPECT_EQ(windowText(), L"");
}

}  // namespace
