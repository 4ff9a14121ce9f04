// The picture control: holds a picture as the complete bytes of an image file and gives them back
// unchanged, whatever the display makes of them.
#pragma once
#include <windows.h>

#include "app/ChildControl.h"
#include "app/Layout.h"
#include "identify/Identification.h"
#include "picture/win32/Owned.h"
#include "picture/win32/PictureDisplay.h"
#include "values/ByteSet.h"

enum class DisplayMode { stretch = 1 };

class PictureBox final : public PictureSource, public ChildControl {
 public:
  PictureBox() = default;
  ~PictureBox() override;

  static bool registerWindowClass(HINSTANCE instance);
  // `borderStyle` is a creation setting: 0 is no frame.
  bool create(HWND parent, const ControlLayout& layout, std::uint32_t borderStyle = 0);

  // Safe with a view of the bytes the box already holds.
  void setPicture(BytesRef bytes);
  ByteSet getPicture() const override;
  // The held bytes themselves, not a copy: valid until the next setPicture.
  BytesRef heldBytesView() const { return heldBytes; }

  Colour backgroundColour() const { return backgroundColour_; }
  void setBackgroundColour(Colour colour);
  DisplayMode displayMode() const { return displayMode_; }
  void setDisplayMode(DisplayMode mode);
  bool animate() const { return animate_; }
  // Stops a playing animation and decodes the held bytes again.
  void setAnimate(bool animate);

  const PictureDisplay& display() const { return display_; }

 private:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void paint(HDC dc, const RECT& client) override;
  void decodeHeldBytes();
  void redraw();
  void onDestroy();

  // Members end in the reverse order of this list: the display (a playing animation stopped and
  // waited for, then what it decoded) before the held bytes it reads, the brush last.
  Colour backgroundColour_ = defaultColour;
  Rgb resolvedBackground_ = {};
  OwnedBrush backgroundBrush_;
  DisplayMode displayMode_ = DisplayMode::stretch;
  bool animate_ = true;
  ByteSet heldBytes;
  PictureDisplay display_;
};
