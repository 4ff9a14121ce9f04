// Icon and cursor entries become platform icons, drawn with their masks.
#pragma once
#include <windows.h>

#include "picture/DecodedPicture.h"

// Null when the platform cannot make an icon of the entry's image data.
HICON createIconPicture(const DecodedPicture& picture);
