#include <gtest/gtest.h>

#include "app/Events.h"
#include "app/MainWindow.h"

namespace {

void pumpMessages(MainWindow& window) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (window.handleWindowKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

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
  EXPECT_EQ(bytesLength(window.imageBox.getPicture()), 76258);
  EXPECT_TRUE(GetWindowLongW(window.identifyButton, GWL_STYLE) & WS_VISIBLE);  // shown, in a hidden parent
}

TEST_F(MainWindowTest, StacksTheControlsInLayoutOrder) {
  const Control expected[] = {Control::sloganLabel,    Control::disclaimerLabel, Control::timeCaptionLabel,
                              Control::toolCaptionLabel, Control::timeValueLabel, Control::toolValueLabel,
                              Control::imageBox,         Control::identifyButton};
  HWND child = GetWindow(window.window(), GW_CHILD);
  for (Control control : expected) {
    ASSERT_NE(child, nullptr) << layoutOf(control).name;
    EXPECT_EQ(child, window.controlWindow(control)) << layoutOf(control).name;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);
}

TEST_F(MainWindowTest, FindsEachControlsOwnWindow) {
  EXPECT_EQ(window.controlWindow(Control::sloganLabel), window.sloganLabel.window());
  EXPECT_EQ(window.controlWindow(Control::toolValueLabel), window.toolValueLabel.window());
  EXPECT_EQ(window.controlWindow(Control::timeValueLabel), window.timeValueLabel.window());
  EXPECT_EQ(window.controlWindow(Control::imageBox), window.imageBox.window());
  EXPECT_EQ(window.controlWindow(Control::identifyButton), window.identifyButton);
  EXPECT_EQ(window.controlWindow(Control::mainWindow), window.window());
  EXPECT_EQ(window.controlWindow(Control::dropTarget), nullptr);
}

TEST_F(MainWindowTest, EventsRunOnlyTheHandlerBoundToThatControl) {
  raiseEvent(window, Control::timeValueLabel, events::clicked);  // a label has no binding
  raiseEvent(window, Control::mainWindow, events::created);
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "\xCE\xB4\xB7\xA2\xCF\xD6");  // still "未发现"
  raiseEvent(window, Control::identifyButton, events::clicked);
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "Adobe Photoshop CC (Windows)");
}

TEST_F(MainWindowTest, KeysAreHandledAheadOfTheFocusedControl) {
  window.showAfterCreated();
  pumpMessages(window);
  ASSERT_EQ(GetFocus(), window.identifyButton);

  EXPECT_TRUE(window.handleWindowKey(keyDown(window.identifyButton, VK_TAB)));
  EXPECT_EQ(GetFocus(), window.identifyButton);
  EXPECT_TRUE(window.handleWindowKey(keyDown(window.identifyButton, VK_RETURN)));
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "\xCE\xB4\xB7\xA2\xCF\xD6");  // still "未发现"
  EXPECT_FALSE(window.handleWindowKey(keyDown(window.identifyButton, 'A')));
  EXPECT_FALSE(window.handleWindowKey(keyDown(window.identifyButton, VK_SPACE)));  // the button's own

  EXPECT_TRUE(window.handleWindowKey(keyDown(window.identifyButton, VK_ESCAPE)));
  EXPECT_EQ(window.window(), nullptr);  // closed at once
}

TEST_F(MainWindowTest, SpaceOnTheButtonIdentifiesThePlaceholder) {
  window.showAfterCreated();
  pumpMessages(window);
  SendMessageW(window.identifyButton, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(window.identifyButton, WM_KEYUP, VK_SPACE, 0xC0000000);
  pumpMessages(window);
  EXPECT_STREQ(textChars(window.toolValueLabel.text()), "Adobe Photoshop CC (Windows)");
  EXPECT_STREQ(textChars(window.timeValueLabel.text()), "2018-09-10T12:20:35+08:00");
}

TEST_F(MainWindowTest, KeepsItsOuterSizeAndOffersNoMaximize) {
  RECT outer;
  GetWindowRect(window.window(), &outer);
  EXPECT_EQ(outer.right - outer.left, 398);
  EXPECT_EQ(outer.bottom - outer.top, 250);
  const LONG style = GetWindowLongW(window.window(), GWL_STYLE);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(GetWindowLongW(window.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(window.window(), GW_OWNER), nullptr);
}

TEST_F(MainWindowTest, TakesTheProgramIconAtBothSizes) {
  EXPECT_NE(GetClassLongPtrW(window.window(), GCLP_HICON), 0);
  EXPECT_NE(GetClassLongPtrW(window.window(), GCLP_HICONSM), 0);
}

TEST_F(MainWindowTest, ClosingEndsTheMessageLoopWithStatusZero) {
  window.showAfterCreated();
  PostMessageW(window.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(runMessageLoop(window), 0);
  EXPECT_EQ(window.window(), nullptr);
  EXPECT_TRUE(window.imageBox.getPicture().isEmpty());  // released with the window
}

}  // namespace
