// The program's only window and its nine controls, laid out once from the fixed layout.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/Label.h"
#include "app/PictureBox.h"
#include "app/WindowObject.h"
#include "picture/win32/DropTarget.h"

class MainWindow final : public WindowObject, private DropEventSink {
 public:
  MainWindow() : dropTarget(*this) {}
  ~MainWindow() override;

  // Makes the window hidden and centred, with its controls; imageBox gets the placeholder picture.
  bool create(HINSTANCE instance);
  // Raises `created` while the window is still hidden, then shows and activates it if it still exists.
  void showAfterCreated();
  // Keys for the whole window, ahead of the focused control; true when the key was handled here.
  bool handleWindowKey(const MSG& message);

  // The control's own window, the main window's for `mainWindow`; null for the drop target, which has none.
  HWND controlWindowHandle(Control control) const;

  Label sloganLabel;
  Label disclaimerLabel;
  Label timeCaptionLabel;
  Label toolCaptionLabel;
  Label timeValueLabel;
  Label toolValueLabel;
  PictureBox imageBox;
  HWND identifyButton = nullptr;
  DropTarget dropTarget;  // no window of its own: it serves imageBox's

 private:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool createControls();
  bool createControl(const ControlLayout& layout);
  Label* label(Control control);
  void keepOuterSize();
  void raiseDropEvent(int event, TextRef text, const wchar_t* widePath) override;
};

// The control's native window as a 32-bit handle, the form the drop component takes it in.
std::uint32_t controlWindowHandle(const MainWindow& window, Control control);

// Runs the message loop until the window has been destroyed; gives the exit status.
int runMessageLoop(MainWindow& window);
