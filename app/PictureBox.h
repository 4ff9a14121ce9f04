// The picture control: holds a picture as the complete bytes of an image file and gives them back
// unchanged, whatever the display makes of them.
#pragma once
#include <windows.h>

#include "app/Layout.h"
#include "identify/Identification.h"
#include "picture/win32/PictureDisplay.h"
#include "values/ByteSet.h"

enum class DisplayMode { stretch = 1 };

class PictureBox final : public PictureSource {
 public:
  PictureBox() = default;
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;
  ~PictureBox();

  static bool registerWindowClass(HINSTANCE instance);
  // `borderStyle` is a creation setting: 0 is no frame.
  bool create(HWND parent, const ControlLayout& layout, std::uint32_t borderStyle = 0);

  // Safe with a view of the bytes the box already holds.
  void setPicture(BytesRef bytes);
  ByteSet getPicture() const override;
  HWND window() const { return window_; }

  Colour backgroundColour() const { return backgroundColour_; }
  void setBackgroundColour(Colour colour);
  DisplayMode displayMode() const { return displayMode_; }
  void setDisplayMode(DisplayMode mode);
  bool animate() const { return animate_; }
  // Stops a playing animation and decodes the held bytes again.
  void setAnimate(bool animate);

  const PictureDisplay& display() const { return display_; }

 private:
  template <class Owner>
  friend LRESULT CALLBACK ownedWindowProcedure(HWND, UINT, WPARAM, LPARAM);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void decodeHeldBytes();
  void redraw();
  void onPaint();
  void onDestroy();

  HWND window_ = nullptr;
  Colour backgroundColour_ = defaultColour;
  Rgb resolvedBackground_ = {};
  HBRUSH backgroundBrush_ = nullptr;
  DisplayMode displayMode_ = DisplayMode::stretch;
  bool animate_ = true;
  ByteSet heldBytes;
  PictureDisplay display_;
};
