/*
 * Creates the program's main window and drives it with events, keys and window messages, then
 * reads back its controls' texts, places, fonts and focus. The fixture leaves the window hidden;
 * tests that depend on focus call showAfterCreated and pump the messages before they act. An
 * identification takes the picture in the image box and fills the tool and time labels, so the
 * placeholder's known values show that it ran, and 未发现 in a label shows that it did not. The last
 * tests cover an identification short of memory and the end of the message loop.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/Events.h"
#include "app/MainWindow.h"
#include "identify/Identification.h"
#include "picture/win32/Owned.h"
#include "tests/unit/values_test_blocks.h"

namespace {

// Empties the thread's queue and returns instead of waiting for more, so a test can go on. A key
// that the window handles is neither translated nor dispatched, and the focused control does not
// see it.
void pumpMessages(MainWindow& window) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (window.handleWindowKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Built by hand and given straight to handleWindowKey, so its answer can be checked without the
// queue.
MSG keyDown(HWND target, WPARAM key) {
  MSG message = {};
  message.hwnd = target;
  message.message = WM_KEYDOWN;
  message.wParam = key;
  return message;
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window.create(GetModuleHandleW(nullptr))); }
  MainWindow window;
};

TEST_F(MainWindowTest, IsCreatedHiddenWithTheControlsAndThePlaceholderAlreadyThere) {
  EXPECT_FALSE(IsWindowVisible(window.window()));
  EXPECT_NE(window.imageBox.window(), nullptr);
  // The exact length is pinned, so another placeholder picture needs another number here.
  EXPECT_EQ(bytesLength(window.imageBox.getPicture()), 76258);
  // IsWindowVisible would say no for a child of a hidden parent, so the control's own style bit is
  // read instead.
  EXPECT_TRUE(GetWindowLongW(window.identifyButton, GWL_STYLE) & WS_VISIBLE);  // shown, in a hidden parent
}

TEST_F(MainWindowTest, StacksTheControlsInLayoutOrder) {
  const Control expected[] = {Control::sloganLabel,    Control::disclaimerLabel, Control::timeCaptionLabel,
                              Control::toolCaptionLabel, Control::timeValueLabel, Control::toolValueLabel,
                              Control::imageBox,         Control::identifyButton};
  // GW_CHILD gives the child at the top of the Z order and GW_HWNDNEXT the one below it, so the
  // list runs from top to bottom.
  HWND child = GetWindow(window.window(), GW_CHILD);
  for (Control control : expected) {
    ASSERT_NE(child, nullptr) << layoutOf(control).name;
    EXPECT_EQ(child, window.controlWindowHandle(control)) << layoutOf(control).name;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  // Nothing follows the last expected control, so the window has no child besides these eight.
  EXPECT_EQ(child, nullptr);
}

TEST_F(MainWindowTest, FindsEachControlsOwnWindow) {
  EXPECT_EQ(window.controlWindowHandle(Control::sloganLabel), window.sloganLabel.window());
  EXPECT_EQ(window.controlWindowHandle(Control::toolValueLabel), window.toolValueLabel.window());
  EXPECT_EQ(window.controlWindowHandle(Control::timeValueLabel), window.timeValueLabel.window());
  EXPECT_EQ(window.controlWindowHandle(Control::imageBox), window.imageBox.window());
  EXPECT_EQ(window.controlWindowHandle(Control::identifyButton), window.identifyButton);
  EXPECT_EQ(window.controlWindowHandle(Control::mainWindow), window.window());
  // The drop target has a layout but no window, so callers that walk the layouts must expect null.
  EXPECT_EQ(window.controlWindowHandle(Control::dropTarget), nullptr);
}

TEST_F(MainWindowTest, EventsRunOnlyTheHandlerBoundToThatControl) {
  // Neither of these two events may start an identification, which would replace the label's text.
  raiseEvent(window, Control::timeValueLabel, events::clicked);  // a label has no binding
  raiseEvent(window, Control::mainWindow, events::created);
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "\xCE\xB4\xB7\xA2\xCF\xD6");  // still "未发现"
  raiseEvent(window, Control::identifyButton, events::clicked);
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "Adobe Photoshop CC (Windows)");
}

TEST_F(MainWindowTest, KeysAreHandledAheadOfTheFocusedControl) {
  window.showAfterCreated();
  pumpMessages(window);
  // The handler is asked about keys meant for the focused button, so the focus has to be there
  // first.
  ASSERT_EQ(GetFocus(), window.identifyButton);

  // Tab is consumed without effect: the focus stays on the button.
  EXPECT_TRUE(window.handleWindowKey(keyDown(window.identifyButton, VK_TAB)));
  EXPECT_EQ(GetFocus(), window.identifyButton);
  // Return is consumed as well and does not press the button, so the label keeps its text.
  EXPECT_TRUE(window.handleWindowKey(keyDown(window.identifyButton, VK_RETURN)));
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "\xCE\xB4\xB7\xA2\xCF\xD6");  // still "未发现"
  // False hands the key back to the caller, which then translates and dispatches it to the focused
  // control.
  EXPECT_FALSE(window.handleWindowKey(keyDown(window.identifyButton, 'A')));
  EXPECT_FALSE(window.handleWindowKey(keyDown(window.identifyButton, VK_SPACE)));  // the button's own

  // This has to come last, since Escape closes the window. No messages are pumped before the
  // check, so the closing may not wait for the queue.
  EXPECT_TRUE(window.handleWindowKey(keyDown(window.identifyButton, VK_ESCAPE)));
  EXPECT_EQ(window.window(), nullptr);  // closed at once
}

TEST_F(MainWindowTest, SpaceOnTheButtonIdentifiesThePlaceholder) {
  window.showAfterCreated();
  pumpMessages(window);
  // Sent straight to the button's own procedure. A button goes down on the space key and clicks
  // when the key is released, so both messages are needed.
  SendMessageW(window.identifyButton, WM_KEYDOWN, VK_SPACE, 0);
  // Bits 30 and 31 are set, as in a real release: the key was down before and is now going up.
  SendMessageW(window.identifyButton, WM_KEYUP, VK_SPACE, 0xC0000000);
  pumpMessages(window);
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "Adobe Photoshop CC (Windows)");
  EXPECT_STREQ(textChars(window.timeValueLabel.text()), "2018-09-10T12:20:35+08:00");
}

TEST_F(MainWindowTest, KeepsItsOuterSizeAndOffersNoMaximize) {
  RECT outer;
  GetWindowRect(window.window(), &outer);
  // Measured over the frame and caption, not the client area.
  EXPECT_EQ(outer.right - outer.left, 398);
  EXPECT_EQ(outer.bottom - outer.top, 250);
  const LONG style = GetWindowLongW(window.window(), GWL_STYLE);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  // Without a thick frame the border cannot be dragged, so the size stays as created.
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(GetWindowLongW(window.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  // Having no owner and the application style, the window gets its own taskbar button.
  EXPECT_EQ(GetWindow(window.window(), GW_OWNER), nullptr);
}

// The width of the icon's image; 0 when the handle holds no icon.
int iconWidth(ULONG_PTR handle) {
  ICONINFO info = {};
  if (!handle || !GetIconInfo(reinterpret_cast<HICON>(handle), &info)) return 0;
  // GetIconInfo makes new bitmaps that the caller must delete, so both are owned here.
  const OwnedBitmap colour(info.hbmColor), mask(info.hbmMask);
  BITMAP image = {};
  // A black and white icon has no colour bitmap; the width then comes from its mask.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof image, &image);
  return image.bmWidth;
}

// The class is registered once and outlives every window: its icons must outlive them too.
TEST_F(MainWindowTest, ItsClassHoldsTheProgramIconAt32And16PixelsAfterAWindowHasGone) {
  // Only the window goes; the class and the icon handles in it stay for the next window. Icons
  // destroyed with the first window would give a width of 0 below.
  DestroyWindow(window.window());
  MainWindow next;
  ASSERT_TRUE(next.create(GetModuleHandleW(nullptr)));
  EXPECT_EQ(iconWidth(GetClassLongPtrW(next.window(), GCLP_HICON)), 32);
  EXPECT_EQ(iconWidth(GetClassLongPtrW(next.window(), GCLP_HICONSM)), 16);
}

struct LabelFont {
  Control label;
  const wchar_t* face;  // null: the default GUI font
  int characterHeight;
};

TEST_F(MainWindowTest, LabelsTakeTheirFonts) {
  const LabelFont fonts[] = {
      {Control::sloganLabel, L"微软雅黑", 16},  {Control::disclaimerLabel, L"微软雅黑", 13},
      {Control::timeCaptionLabel, nullptr, 0}, {Control::toolCaptionLabel, nullptr, 0},
      {Control::timeValueLabel, nullptr, 0},   {Control::toolValueLabel, nullptr, 0},
  };
  for (const LabelFont& expected : fonts) {
    const char* name = layoutOf(expected.label).name;
    HWND label = window.controlWindowHandle(expected.label);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    if (!expected.face) {
      // Compared by handle: the label must use the stock font itself, not a copy with the same
      // properties.
      EXPECT_EQ(font, GetStockObject(DEFAULT_GUI_FONT)) << name;
      continue;
    }
    LOGFONTW logical = {};
    // GetObjectW returns the number of bytes it wrote, so anything but the full size means that
    // the handle is no usable font.
    ASSERT_EQ(GetObjectW(font, sizeof logical, &logical), static_cast<int>(sizeof logical)) << name;
    EXPECT_STREQ(logical.lfFaceName, expected.face) << name;
    EXPECT_EQ(logical.lfHeight, -expected.characterHeight) << name;  // negative: without the internal leading
    EXPECT_EQ(logical.lfWeight, 400) << name;
    EXPECT_FALSE(logical.lfItalic || logical.lfUnderline || logical.lfStrikeOut) << name;
  }
}

TEST_F(MainWindowTest, EveryControlIsEnabledAtStart) {
  window.showAfterCreated();
  pumpMessages(window);
  EXPECT_TRUE(IsWindowEnabled(window.window()));
  for (const ControlLayout& layout : controlLayouts) {
    if (layout.kind == ControlKind::dropTarget) continue;  // no window to enable
    ASSERT_NE(window.controlWindowHandle(layout.control), nullptr) << layout.name;
    EXPECT_TRUE(IsWindowEnabled(window.controlWindowHandle(layout.control))) << layout.name;
  }
}

// The outer rectangle of the window, then each control's in the window's client area.
std::vector<std::array<LONG, 4>> placesOf(const MainWindow& window) {
  RECT outer;
  GetWindowRect(window.window(), &outer);
  // The window's own place is kept in screen coordinates, so a restore that moved the window would
  // show as well.
  std::vector<std::array<LONG, 4>> places = {{outer.left, outer.top, outer.right, outer.bottom}};
  for (const ControlLayout& layout : controlLayouts) {
    HWND control = window.controlWindowHandle(layout.control);
    if (!control) continue;
    RECT r;
    GetWindowRect(control, &r);
    // A RECT is laid out as two points, so both corners are mapped in one call.
    MapWindowPoints(HWND_DESKTOP, window.window(), reinterpret_cast<POINT*>(&r), 2);
    places.push_back({r.left, r.top, r.right, r.bottom});
  }
  return places;
}

TEST_F(MainWindowTest, MinimizeAndRestoreKeepTheLayoutAndTheFocus) {
  window.showAfterCreated();
  pumpMessages(window);
  ASSERT_EQ(GetFocus(), window.identifyButton);
  // Taken after the window is shown and its messages are handled, so that late layout work does
  // not count as a change.
  const auto before = placesOf(window);

  // The system command takes the route of the user's own minimize button, with the changes of
  // activation that take the focus away.
  SendMessageW(window.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  pumpMessages(window);
  ASSERT_TRUE(IsIconic(window.window()));
  SendMessageW(window.window(), WM_SYSCOMMAND, SC_RESTORE, 0);
  pumpMessages(window);
  ASSERT_FALSE(IsIconic(window.window()));

  EXPECT_EQ(placesOf(window), before);
  EXPECT_EQ(GetFocus(), window.identifyButton);
}

std::wstring windowText(HWND window) {
  wchar_t buffer[256] = {};
  // For a window of the same process this sends WM_GETTEXT, so a label answers with its own text.
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

// Takes the place of a notice on screen, so an unexpected one is counted and does not hold up the
// test.
class CountingNotice final : public NoticeBox {
 public:
  void show(TextRef, TextRef) override { ++shown; }
  int shown = 0;
};

// Whichever value cannot be had, the value labels show their old texts, in the labels and in their
// window texts alike, until enough memory gives both new ones.
TEST_F(MainWindowTest, AnIdentificationWithoutMemoryChangesNeitherValueLabel) {
  CountingNotice notice;
  const IdentifyingControls controls{window.imageBox, window.toolValueLabel, window.timeValueLabel, notice};
  int failures = 0;
  // Each pass allows one more allocation before the failure: pass 0 fails the first request, pass
  // 1 the second, and so on until the handler has all it needs and the loop ends.
  for (int successes = 0;; ++successes) {
    // A new watch for each pass starts the count again, and its scope ends before the final
    // checks.
    BlockWatch watch;
    watch.failAfter(successes);
    try {
      onIdentifyClicked(controls);
      break;
    } catch (const OutOfMemory&) {
      ++failures;
      // Both labels are checked after each failure, since setting one before the other's value is
      // ready would leave a new text beside an old one.
      EXPECT_STREQ(textChars(window.toolValueLabel.text()), "\xCE\xB4\xB7\xA2\xCF\xD6") << successes;  // "未发现"
      EXPECT_STREQ(textChars(window.timeValueLabel.text()), "\xCE\xB4\xB7\xA2\xCF\xD6") << successes;
      EXPECT_EQ(windowText(window.toolValueLabel.window()), L"未发现") << successes;
      EXPECT_EQ(windowText(window.timeValueLabel.window()), L"未发现") << successes;
    }
  }
  // Without a single failure the loop would have proved nothing about missing memory.
  EXPECT_GT(failures, 0);
  // Running out of memory is reported by the exception alone, and a successful identification
  // raises no notice either.
  EXPECT_EQ(notice.shown, 0);
  EXPECT_EQ(windowText(window.toolValueLabel.window()), L"Adobe Photoshop CC (Windows)");
  EXPECT_EQ(windowText(window.timeValueLabel.window()), L"2018-09-10T12:20:35+08:00");
}

TEST_F(MainWindowTest, ClosingEndsTheMessageLoopWithStatusZero) {
  window.showAfterCreated();
  // Posted, not sent, so that the close waits in the queue until the loop below takes it.
  PostMessageW(window.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(runMessageLoop(window), 0);
  EXPECT_EQ(window.window(), nullptr);
  // The image box object outlives its window and can still be asked, but must no longer hold the
  // picture.
  EXPECT_TRUE(window.imageBox.getPicture().isEmpty());  // released with the window
}

}  // namespace
