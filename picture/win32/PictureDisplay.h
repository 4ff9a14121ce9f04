// The display half of the picture box: what the held bytes decode to, and how it is painted.
// Painting is split from what is painted: the finished look of a still picture is kept in a
// bitmap until the picture, the background, the colour depth or the size changes, so a repaint
// costs a copy whatever the picture's size.
#pragma once
#include <windows.h>

#include <memory>
#include <variant>

#include "picture/DecodedPicture.h"
#include "picture/GifAnimation.h"
#include "picture/win32/GifPlayer.h"
#include "picture/win32/Owned.h"
#include "values/ByteSet.h"

class PictureDisplay {
 public:
  PictureDisplay() = default;
  PictureDisplay(const PictureDisplay&) = delete;
  PictureDisplay& operator=(const PictureDisplay&) = delete;
  ~PictureDisplay() { release(); }

  // Decodes `bytes` for display; they must stay as they are until the next show or release.
  void show(BytesRef bytes, bool animate);
  // Stops a playing animation, waiting for its worker, and lets go of everything decoded.
  void release();
  // Fills the area with the background and draws the picture over it.
  void paint(HWND window, HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush);
  // The next paint draws anew.
  void forgetDrawing();

  bool hasPicture() const { return !std::holds_alternative<std::monostate>(shown_); }
  bool animationPlaying() const { return player_.playing(); }
  // The platform objects kept between paints, for checking that none outlives its picture.
  HICON icon() const;
  HBITMAP keptDrawing() const { return drawn_.bitmap.get(); }

 private:
  // A GIF that plays, from the first paint on; its bytes are the ones shown.
  struct Animation {
    std::unique_ptr<GifAnimation> gif;
    BytesRef bytes;
    bool started = false;
  };

  // False when the playing cannot start; the animation is then still the picture shown.
  bool paintAnimation(HWND window, HDC dc, const RECT& client, Rgb background, Animation& animation);
  // The animation given up for the still picture of its bytes, or for none.
  void showStillInstead(BytesRef bytes);
  void paintStill(HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush);
  void drawStill(HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush, bool averaging);

  // An icon entry is held as the platform's icon made of it, which keeps its own copy of the data.
  std::variant<std::monostate, StillPicture, OwnedIcon, Animation> shown_;
  GifPlayer player_;

  struct Drawn {
    OwnedBitmap bitmap;
    Rgb background = {};
    bool averaging = false;
    int width = 0, height = 0;
  } drawn_;
};
