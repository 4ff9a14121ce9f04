// Drops on the main window, through the real event bindings: the picture box's window becomes the
// drop area while the window is still hidden, a drop hands the file's bytes to the picture box, and
// the registration ends with the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DropDoubles.h"
#include "TempFolder.h"
#include "app/MainWindow.h"
#include "picture/win32/Owned.h"
#include "tests/unit/values_test_blocks.h"

namespace {

std::string held(const PictureBox& box) { return contentOf(box.getPicture()); }

// Notes, when the window is first shown, which window the drop target serves by then.
struct ShowWatch {
  static inline WNDPROC original = nullptr;
  static inline MainWindow* watched = nullptr;
  static inline HWND dropAreaWhenShown = nullptr;
  static inline int shown = 0;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOWWINDOW && wParam && shown++ == 0) dropAreaWhenShown = watched->dropTarget.dropArea();
    return CallWindowProcW(original, window, message, wParam, lParam);
  }
};

class WindowDropTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(ole.result()));
    ASSERT_TRUE(window.create(GetModuleHandleW(nullptr)));
    ShowWatch::watched = &window;
    ShowWatch::shown = 0;
    ShowWatch::dropAreaWhenShown = nullptr;
    ShowWatch::original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ShowWatch::procedure)));
    window.showAfterCreated();
  }
  void TearDown() override {
    if (window.window()) DestroyWindow(window.window());
  }

  // The platform's calls for a drop of these files with no key held.
  void dropFiles(std::vector<std::wstring> files) {
    FakeDataObject data = FakeDataObject::offeringFiles(std::move(files));
    DropTargetObject& target = window.dropTarget.target();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target.DragEnter(&data, MK_LBUTTON, {40, 60}, &effect), S_OK);
    ASSERT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target.Drop(&data, MK_LBUTTON, {40, 60}, &effect), E_FAIL);
  }

  const OleSession ole;  // declared first: OLE ends after everything else
  MainWindow window;
  TempFolder folder;
  const std::string picture = std::string("GIF89a", 6) + std::string(100, 'x') + "softwareAgent=\"y\"";
};

TEST_F(WindowDropTest, ThePictureBoxBecomesTheDropAreaBeforeTheWindowIsShown) {
  EXPECT_EQ(ShowWatch::shown, 1);
  EXPECT_EQ(ShowWatch::dropAreaWhenShown, window.imageBox.window());
  EXPECT_EQ(window.dropTarget.dropArea(), window.imageBox.window());
  EXPECT_EQ(controlWindowHandle(window, Control::imageBox),
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window.imageBox.window())));
  EXPECT_EQ(controlWindowHandle(window, Control::dropTarget), 0u);
  // Registered, and with the drop target: another registration of that window is refused.
  DropTargetObject stranger(window.dropTarget);
  EXPECT_EQ(RegisterDragDrop(window.imageBox.window(), &stranger), DRAGDROP_E_ALREADYREGISTERED);
  // The rest of the window is no drop area.
  EXPECT_EQ(RegisterDragDrop(window.window(), &stranger), S_OK);
  RevokeDragDrop(window.window());
  EXPECT_EQ(RegisterDragDrop(window.controlWindowHandle(Control::toolValueLabel), &stranger), S_OK);
  RevokeDragDrop(window.controlWindowHandle(Control::toolValueLabel));
}

TEST_F(WindowDropTest, ADroppedFileIsHeldWholeAndTheLabelsKeepTheirTexts) {
  SendMessageW(window.window(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(window.identifyButton));  // the placeholder's tool and time
  const std::string tool = textChars(window.toolValueLabel.text()), time = textChars(window.timeValueLabel.text());

  dropFiles({folder.write(L"first.gif", picture)});
  EXPECT_EQ(held(window.imageBox), picture);
  // The same name again, changed in between: the new bytes.
  dropFiles({folder.write(L"first.gif", picture + "changed")});
  EXPECT_EQ(held(window.imageBox), picture + "changed");
  // A name that the ANSI code page cannot hold.
  dropFiles({folder.write(L"\xD55C\xAE00 \xD83D\xDE00.gif", picture + "korean")});
  EXPECT_EQ(held(window.imageBox), picture + "korean");

  EXPECT_EQ(textChars(window.toolValueLabel.text()), tool);
  EXPECT_EQ(textChars(window.timeValueLabel.text()), time);
}

TEST_F(WindowDropTest, TwoFilesOrAFolderEmptyThePicture) {
  const std::wstring one = folder.write(L"one.gif", picture), two = folder.write(L"two.gif", picture);
  CreateDirectoryW((folder / L"pictures").c_str(), nullptr);
  for (const std::vector<std::wstring>& files : {std::vector<std::wstring>{one, two},
                                                  std::vector<std::wstring>{folder / L"pictures"},
                                                  std::vector<std::wstring>{}}) {
    dropFiles({one});
    ASSERT_EQ(held(window.imageBox), picture);
    dropFiles(files);
    EXPECT_TRUE(window.imageBox.getPicture().isEmpty()) << files.size() << " paths";
  }
}

// The notice box disables the window; a drop that the platform delivers all the same is taken.
TEST_F(WindowDropTest, ADropIsTakenWhileTheWindowIsDisabled) {
  EnableWindow(window.window(), FALSE);
  dropFiles({folder.write(L"while-disabled.gif", picture)});
  EXPECT_EQ(held(window.imageBox), picture);
  EnableWindow(window.window(), TRUE);
}

TEST_F(WindowDropTest, TheRegistrationEndsWithTheWindowWhileThePictureBoxStillExists) {
  EXPECT_GT(window.dropTarget.target().referenceCount(), 1u);
  const HWND box = window.imageBox.window();
  SendMessageW(window.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window.window(), nullptr);
  EXPECT_FALSE(IsWindow(box));
  // The platform let go of the object: revoked before the box's window went, which would have left
  // its references behind.
  EXPECT_EQ(window.dropTarget.target().referenceCount(), 1u);
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

}  // namespace
