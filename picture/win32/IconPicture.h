// Icon and cursor entries become platform icons, drawn with their masks.
#pragma once
#include <windows.h>

#include "picture/DecodedPicture.h"
#include "picture/win32/Owned.h"

// Holds nothing when the platform cannot make an icon of the entry. A PNG entry's pixels are let go
// once copied into the bitmaps that the platform makes its icon of, before it copies those in turn.
OwnedIcon createIconPicture(IconImage image);
