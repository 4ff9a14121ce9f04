/*
 * Carries out the bound events on the window's own controls: registering the drop area at
 * start-up, the identify click and the dropped file.
 */
#include "app/Handlers.h"

#include "app/MainWindow.h"
#include "app/NoticeBox.h"
#include "identify/Identification.h"
#include "picture/win32/FileBytes.h"

void onMainWindowCreated(MainWindow& window, const EventArgument&) {
  const std::uint32_t handle = controlWindowHandle(window, Control::imageBox);
  registerDropArea(window.dropTarget, handle);
}

void onIdentifyClicked(MainWindow& window, const EventArgument&) {
  MessageNotice notice;
  // The argument's type selects the identification's overload, not this handler again.
  onIdentifyClicked(IdentifyingControls{window.imageBox, window.toolValueLabel, window.timeValueLabel, notice});
}

// The value labels keep their texts: a new picture is not yet identified.
void onFileDropped(MainWindow& window, const EventArgument& path) {
  ByteSet bytes = readFileBytes(path.text, path.widePath);
  // setPicture copies, so the bytes read here can be released straight after.
  window.imageBox.setPicture(bytes);
  bytes.release();
}
