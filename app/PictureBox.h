// The picture control: holds a picture as the complete bytes of an image file and gives them back
// unchanged, whatever the display makes of them.
#pragma once
#include <windows.h>

#include "app/Layout.h"
#include "identify/Identification.h"
#include "values/ByteSet.h"

enum class DisplayMode { stretch = 1 };

class PictureBox final : public PictureSource {
 public:
  PictureBox() = default;
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;
  ~PictureBox();

  static bool registerWindowClass(HINSTANCE instance);
  bool create(HWND parent, const ControlLayout& layout);

  void setPicture(BytesRef bytes);
  ByteSet getPicture() const override;
  HWND window() const { return window_; }

  Colour backgroundColour = defaultColour;
  std::uint32_t borderStyle = 0;
  DisplayMode displayMode = DisplayMode::stretch;
  bool animate = true;

 private:
  template <class Owner>
  friend LRESULT CALLBACK ownedWindowProcedure(HWND, UINT, WPARAM, LPARAM);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onPaint();
  void onDestroy();

  HWND window_ = nullptr;
  HBRUSH backgroundBrush_ = nullptr;
  ByteSet heldBytes;
};
