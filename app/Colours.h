#pragma once
#include <windows.h>

#include "app/Layout.h"

// defaultColour becomes the system's button-face colour; every other value is already a COLORREF.
inline COLORREF resolveColour(Colour colour) {
  return colour == defaultColour ? GetSysColor(COLOR_BTNFACE) : static_cast<COLORREF>(colour);
}
