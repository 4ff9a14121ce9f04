/*
 * Paints label texts on a canvas and measures where their ink falls, then drives a real label
 * window through its messages. In the painting tests a look and a text go through paintLabel to a
 * fresh canvas, and findInk reduces the result to bounds and a pixel count that can be compared.
 * The window tests share a fixture that creates a parent and a label in it; text goes in as GBK
 * bytes through setText and comes back as UTF-16 through WM_GETTEXT. Some tests make allocations
 * fail to pin down which steps may ask for memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>

#include "app/Label.h"
#include "app/Layout.h"
#include "picture/win32/Owned.h"
#include "tests/unit/values_test_blocks.h"
#include "tests/win/Canvas.h"

namespace {

// Asked of the system at each call, since the face colour is a desktop setting and not a constant.
COLORREF buttonFace() { return GetSysColor(COLOR_BTNFACE); }

// Font and colours are fixed here, so two inks differ only by text, alignment and canvas size.
LabelLook lookOf(Alignment horizontal, Alignment vertical = alignCentre) {
  return {nullptr, red, defaultColour, horizontal, vertical};
}

// Each call paints on a canvas of its own, so nothing of an earlier text is counted in the ink.
Ink inkOf(const char* text, const LabelLook& look, int width = 216, int height = 24) {
  Canvas canvas(width, height);
  paintLabel(canvas.dc(), canvas.rect(), look, text);
  return findInk(canvas, buttonFace());
}

TEST(LabelPainting, EmptyTextLeavesOnlyTheButtonFace) {
  Canvas canvas(40, 16);
  // Paint something else first, so that the fill itself is seen.
  const OwnedBrush blue(CreateSolidBrush(RGB(0, 0, 255)));
  RECT all = canvas.rect();
  FillRect(canvas.dc(), &all, blue.get());
  // A painter that returned early for an empty text would leave the blue, and the canvas would not
  // count as empty.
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
      // Pure red passes. On a face of 240, 240, 240 an even blend is about 247, 120, 120, which
      // fails the green and blue limits.
      if (GetRValue(pixel) > 200 && GetGValue(pixel) < 120 && GetBValue(pixel) < 120) ++reds;
    }
  EXPECT_GT(reds, 10);
  // The top right corner lies beyond the four letters, so it shows the background that paintLabel
  // filled in.
  EXPECT_EQ(canvas.at(99, 0), buttonFace());
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// or underscores.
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
    // With equal margins the first and last ink columns add up to width - 1: columns 80 and 119
    // give 199. A shift of one pixel moves both, so the sum changes by two, hence twice the slack.
    case alignCentre: EXPECT_NEAR(ink.left + ink.right, width - 1, 2 * slack); break;
    case alignEnd: EXPECT_GE(ink.right, width - 1 - slack); break;
  }
  // Letters have no descender, so their ink sits inside the cell with the internal leading on top.
  switch (c.vertical) {
    case alignStart: EXPECT_LE(ink.top, 6); break;
    // The sum is 39 when the ink is centred in 40 rows; 8 allows it to sit 4 rows off, which
    // leaves room for the leading above the letters.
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
  // The canvas is 40 rows high, so a wrapped second line would have room to appear and be caught
  // by the height check.
  Ink ink = inkOf(longText, lookOf(alignStart), 120, 40);
  // The last column is 119, so the ink may stop at most two columns short of it.
  EXPECT_GE(ink.right, 117);  // runs to the edge
  EXPECT_LT(ink.bottom - ink.top, 16);  // no second line
}

TEST(LabelPainting, AmpersandUnderlinesTheNextCharacterAndIsNotDrawn) {
  Ink plain = inkOf("AB", lookOf(alignStart));
  // The marker belongs to the B, which gets the underline; the width must therefore match that of
  // AB alone.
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
  // More than 7 rows of ink means characters of full height, which a row of dots would not reach.
  EXPECT_GT(chinese.bottom - chinese.top, 7);
  EXPECT_NE(chinese.width(), six.width());
}

// Gives each test a live label inside a hidden parent. The label must be created after the class
// is registered and the parent exists.
class LabelWindow : public testing::Test {
 protected:
  void SetUp() override {
    // Runs before every test of the fixture, so it must also succeed when an earlier test in the
    // same process has registered the class.
    ASSERT_TRUE(Label::registerWindowClass(GetModuleHandleW(nullptr)));
    parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(label.create(parent, layout, style));
  }
  // Destroying the parent destroys the label's window with it. The label object is still alive at
  // this point, because members go only after TearDown.
  void TearDown() override { DestroyWindow(parent); }

  // Asks the label itself by message. The buffer starts zeroed, so an answer that writes nothing
  // reads as an empty text.
  std::wstring windowText() {
    wchar_t buffer[256] = {};
    SendMessageW(label.window(), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

  LabelStyle style = {{nullptr, 0}, red, alignStart, alignCentre};
  // The content is the GBK form of 未发现, two bytes to a character; the layout points at the style
  // member above, which lives as long as it does.
  ControlLayout layout = {Control::toolValueLabel, "toolValueLabel", "", ControlKind::label, 10, 10, 208, 16,
                          "\xCE\xB4\xB7\xA2\xCF\xD6", &style};
  HWND parent = nullptr;
  Label label;
};

TEST_F(LabelWindow, StartsWithItsContentAsWindowText) {
  EXPECT_EQ(windowText(), L"未发现");
  EXPECT_STREQ(textChars(label.text()), "\xCE\xB4\xB7\xA2\xCF\xD6");
}

TEST_F(LabelWindow, SetTextShowsInTheWindowText) {
  label.setText(textFromAddress("Adobe Photoshop CC (Windows)"));
  EXPECT_STREQ(textChars(label.text()), "Adobe Photoshop CC (Windows)");
  EXPECT_EQ(windowText(), L"Adobe Photoshop CC (Windows)");
  label.setText(Text());
  EXPECT_EQ(textLength(label.text()), 0);
  EXPECT_EQ(windowText(), L"");
}

// Taking a new text and answering for it need no memory: with none left, the window text still
// follows the label's text, whole.
TEST_F(LabelWindow, TakesItsTextAndAnswersForItWithoutMemory) {
  // Made before allocations begin to fail, because only taking the text is under test, not making
  // it.
  Text next = textFromAddress("\xD0\xDE\xB8\xC4 Photoshop");  // "修改 Photoshop"
  BlockWatch watch;
  watch.failAllocations();
  label.setText(std::move(next));
  // Counted in UTF-16 units: 2 Chinese characters, a space and 9 letters make 12, while the GBK
  // text has 14 bytes.
  EXPECT_EQ(SendMessageW(label.window(), WM_GETTEXTLENGTH, 0, 0), 12);
  EXPECT_EQ(windowText(), L"修改 Photoshop");
  // No request at all was made, so the text did not merely survive a failed one.
  EXPECT_TRUE(watch.requestedSizes.empty());
}

struct WindowTextCase {
  const char* name;
  const char* text;  // GBK
  int capacity;      // of the reader's buffer, in UTF-16 units with the terminator
  const wchar_t* read;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type.
void PrintTo(const WindowTextCase& c, std::ostream* os) { *os << c.name; }

// A buffer too small for the text gets as many whole characters as it holds, two-byte ones included.
const WindowTextCase windowTextCases[] = {
    {"room for all", "\xCE\xB4\xB7\xA2\xCF\xD6", 4, L"未发现"},
    {"one short", "\xCE\xB4\xB7\xA2\xCF\xD6", 3, L"未发"},
    {"a narrow then a wide character", "A\xCE\xB4" "B", 3, L"A未"},
    {"a wide then a narrow character", "\xCE\xB4" "AB", 2, L"未"},
    {"room for the terminator only", "\xCE\xB4" "AB", 1, L""},
};

class LabelWindowText : public LabelWindow, public testing::WithParamInterface<WindowTextCase> {};

TEST_P(LabelWindowText, IsCutAtACharacterBoundary) {
  const WindowTextCase& c = GetParam();
  label.setText(textFromAddress(c.text));
  wchar_t buffer[16];
  // The marks show how far the label writes. The buffer is larger than the largest capacity in the
  // table, 4, so the element just past the capacity can be checked.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  const LRESULT copied = SendMessageW(label.window(), WM_GETTEXT, c.capacity, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::wstring(buffer), c.read);
  // The count leaves out the terminator: with capacity 3, "A未" gives 2.
  EXPECT_EQ(copied, static_cast<LRESULT>(wcslen(c.read)));
  EXPECT_EQ(buffer[c.capacity], L'#');  // nothing written beyond the buffer
  // Callers size their buffers by this length, so it may be more than what was copied but not
  // less.
  EXPECT_GE(SendMessageW(label.window(), WM_GETTEXTLENGTH, 0, 0), copied);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelWindowText, testing::ValuesIn(windowTextCases), CaseName());

// SetWindowTextW sends WM_SETTEXT; the label goes on answering from its own text, so setText
// remains the way to change it.
TEST_F(LabelWindow, KeepsItsTextWhenTheWindowTextIsSet) {
  SetWindowTextW(label.window(), L"other");
  EXPECT_EQ(windowText(), L"未发现");
}

// A conversion that finds no memory goes to the report that ends the program, naming the bytes
// it asked for: here the text's 28 UTF-16 units and the terminator.
TEST(LabelPainting, NoMemoryForTheWideTextGoesToTheReport) {
  // The canvas is made first, so that the failure can come only from the painting.
  Canvas canvas(216, 16);
  BlockWatch watch;
  watch.failAllocations();
  try {
    paintLabel(canvas.dc(), canvas.rect(), lookOf(alignStart), "Adobe Photoshop CC (Windows)");
    ADD_FAILURE() << "painted without memory";
  } catch (const OutOfMemory& failure) {
    // The terminator is part of the request: 28 + 1 = 29 units, or 58 bytes with the two-byte
    // wchar_t of Windows.
    EXPECT_EQ(failure.requestedBytes, 29 * sizeof(wchar_t));
  }
}

}  // namespace
