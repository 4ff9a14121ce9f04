/*
 * Builds the main window and its controls from the layout table, then runs the program's message
 * loop. create registers the classes, makes the hidden window, fills it and sets the placeholder;
 * showAfterCreated then raises the created event, whose handler needs the picture box's window,
 * before anything is visible. In the loop handleWindowKey sees each message first, and what it
 * leaves is translated and dispatched. Button clicks and drops leave through raiseEvent, and
 * destroying the window posts the quit message that ends the loop.
 */
#include "app/MainWindow.h"

#include "app/Events.h"
#include "app/Gbk.h"
#include "app/Placeholder.h"
#include "app/WindowObject.h"

static const wchar_t mainWindowClassName[] = L"RetuscanMainWindow";
static constexpr DWORD mainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

MainWindow::~MainWindow() { destroyWindow(); }

// Not shared: a shared load gives back whichever size of the icon was loaded first, whatever size it
// asks for. Each size is loaded once and kept for the whole process, like the window class, which
// outlives every window and is registered once however many are made.
static HICON loadProgramIcon(HINSTANCE instance, int size) {
  return static_cast<HICON>(LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

bool MainWindow::create(HINSTANCE instance) {
  // A class brush can be given as a system colour index plus one; the added one keeps index 0
  // apart from a null brush.
  static const WindowClassLook look = {reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), loadProgramIcon(instance, 32),
                                       loadProgramIcon(instance, 16)};
  if (!registerWindowClass(instance, mainWindowClassName, look) ||
      !Label::registerWindowClass(instance) || !PictureBox::registerWindowClass(instance))
    return false;

  // Centred on the full primary screen (not its work area), any fraction dropped.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - mainWindowLayout.width) / 2;
  // On a 1920 by 1080 screen, left is (1920 - 398) / 2 = 761 and top is (1080 - 250) / 2 = 415.
  const int top = (GetSystemMetrics(SM_CYSCREEN) - mainWindowLayout.height) / 2;
  CreateWindowExW(WS_EX_APPWINDOW, mainWindowClassName, wideFromGbk(mainWindowLayout.caption).c_str(),
                  mainWindowStyle, left, top, mainWindowLayout.width, mainWindowLayout.height, nullptr, nullptr,
                  instance, creationParameter());
  if (!window()) return false;
  keepOuterSize();
  if (!createControls()) return false;
  BytesRef placeholder = placeholderPicture(instance);
  // The controls must exist by now; the box keeps its own copy of the placeholder's bytes.
  imageBox.setPicture(placeholder);
  return true;
}

// The layout is in outer pixels whatever the frame and title bar take.
void MainWindow::keepOuterSize() {
  RECT outer;
  GetWindowRect(window(), &outer);
  // Compares the size the window really got with the layout's 398 by 250 and leaves a matching
  // window alone.
  if (outer.right - outer.left != mainWindowLayout.width || outer.bottom - outer.top != mainWindowLayout.height)
    SetWindowPos(window(), nullptr, 0, 0, mainWindowLayout.width, mainWindowLayout.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Label* MainWindow::label(Control control) {
  switch (control) {
    case Control::sloganLabel: return &sloganLabel;
    case Control::disclaimerLabel: return &disclaimerLabel;
    case Control::timeCaptionLabel: return &timeCaptionLabel;
    case Control::toolCaptionLabel: return &toolCaptionLabel;
    case Control::timeValueLabel: return &timeValueLabel;
    case Control::toolValueLabel: return &toolValueLabel;
    case Control::dropTarget:
    case Control::imageBox:
    case Control::identifyButton:
    case Control::mainWindow: return nullptr;
  }
  return nullptr;
}

bool MainWindow::createControl(const ControlLayout& layout) {
  switch (layout.kind) {
    case ControlKind::label: {
      // Null when a row of kind label names a control that is no Label member; creation then fails
      // as a whole. The style can be dereferenced because rowsFollowTheControls proves at compile
      // time that every label row has one.
      Label* label = this->label(layout.control);
      return label && label->create(window(), layout, *layout.labelStyle);
    }
    case ControlKind::pictureBox:
      return imageBox.create(window(), layout);
    case ControlKind::pushButton:
      // The button gets no control identifier (the menu argument is null), so WM_COMMAND has to
      // recognise it by its window handle.
      identifyButton = CreateWindowExW(0, L"BUTTON", wideFromGbk(layout.content).c_str(),
                                       WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER,
                                       layout.left, layout.top, layout.width, layout.height, window(), nullptr,
                                       reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window(), GWLP_HINSTANCE)),
                                       nullptr);
      if (identifyButton) SendMessageW(identifyButton, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
      return identifyButton != nullptr;
    case ControlKind::dropTarget:
      // Only the switches and the drag image helper are set here. The drop area cannot be
      // registered yet: the dropTarget row comes before the imageBox row, so the window it serves
      // is not made until later. The handler of the created event does it.
      dropTarget.create(*layout.dropSwitches, platformDragImageHelper());
      return true;
  }
  return false;
}

bool MainWindow::createControls() {
  for (const ControlLayout& layout : controlLayouts)
    if (!createControl(layout)) return false;
  // Stacking follows the layout's order, the first on top: each control in turn goes to the bottom.
  for (const ControlLayout& layout : controlLayouts) {
    HWND control = controlWindowHandle(layout.control);
    if (control) SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Shown in a pass of its own, after all are made and stacked, and without activation. Nothing
  // appears on the screen yet, as the main window is still hidden.
  for (const ControlLayout& layout : controlLayouts) {
    HWND control = controlWindowHandle(layout.control);
    if (control) ShowWindow(control, SW_SHOWNA);
  }
  return true;
}

HWND MainWindow::controlWindowHandle(Control control) const {
  switch (control) {
    case Control::sloganLabel: return sloganLabel.window();
    case Control::disclaimerLabel: return disclaimerLabel.window();
    case Control::timeCaptionLabel: return timeCaptionLabel.window();
    case Control::toolCaptionLabel: return toolCaptionLabel.window();
    case Control::timeValueLabel: return timeValueLabel.window();
    case Control::toolValueLabel: return toolValueLabel.window();
    case Control::dropTarget: return nullptr;  // no window of its own
    case Control::imageBox: return imageBox.window();
    case Control::identifyButton: return identifyButton;
    case Control::mainWindow: return window();
  }
  return nullptr;
}

std::uint32_t controlWindowHandle(const MainWindow& window, Control control) {
  // Narrowing loses nothing: window handles carry only 32 significant bits, on 64-bit Windows too.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window.controlWindowHandle(control)));
}

void MainWindow::raiseDropEvent(int event, TextRef text, const wchar_t* widePath) {
  // Text and path are passed on uncopied; raiseEvent returns only after the handler has finished
  // with them.
  raiseEvent(*this, Control::dropTarget, event, {text, widePath});
}

void MainWindow::showAfterCreated() {
  raiseEvent(*this, Control::mainWindow, events::created);
  // The handler has run in between, so the window is looked up again before it is shown.
  if (!window()) return;
  ShowWindow(window(), SW_SHOWNORMAL);
  // Paints at once instead of waiting for the loop to reach WM_PAINT.
  UpdateWindow(window());
}

bool MainWindow::handleWindowKey(const MSG& message) {
  // Takes only key presses aimed at this window or one of its descendants; keys for another
  // window, such as a message box, pass through untouched.
  if (message.message != WM_KEYDOWN || !window() || (message.hwnd != window() && !IsChild(window(), message.hwnd)))
    return false;
  switch (message.wParam) {
    // WM_CLOSE falls through handleMessage to DefWindowProcW, which destroys the window;
    // WM_DESTROY then posts the quit message that the loop fetches next.
    case VK_ESCAPE: SendMessageW(window(), WM_CLOSE, 0, 0); return true;
    case VK_RETURN: return true;  // no default button
    case VK_TAB: SetFocus(identifyButton); return true;  // the only control that takes the focus
  }
  return false;
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // lParam holds the handle of the control that sent the notification; other notification
      // codes of the button are ignored.
      if (reinterpret_cast<HWND>(lParam) == identifyButton && HIWORD(wParam) == BN_CLICKED)
        raiseEvent(*this, Control::identifyButton, events::clicked);
      return 0;
    case WM_SETFOCUS:
      // The main window hands the focus on whenever it receives it, so that Space presses the
      // button.
      if (identifyButton) SetFocus(identifyButton);
      return 0;
    case WM_DESTROY:
      // Now, while the picture box's window still exists: the platform lets go of the drop target.
      dropTarget.revokeDropArea();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window(), message, wParam, lParam);
}

int runMessageLoop(MainWindow& window) {
  MSG message;
  // Tests for more than zero because GetMessageW gives 0 for WM_QUIT but -1 on failure, which a
  // plain truth test would take for a message.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A key handled here is neither translated nor dispatched, so the focused control never sees
    // it.
    if (window.handleWindowKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // For WM_QUIT, wParam is the value given to PostQuitMessage, here 0.
  return static_cast<int>(message.wParam);
}
