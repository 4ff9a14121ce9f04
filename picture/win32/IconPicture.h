// Icon and cursor entries become platform icons, drawn with their masks.
#pragma once
#include <windows.h>

#include "picture/DecodedPicture.h"
#include "picture/win32/Owned.h"

// Holds nothing when the platform cannot make an icon of the entry's image data.
OwnedIcon createIconPicture(const IconImage& image);
