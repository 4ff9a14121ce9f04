#include "picture/win32/IconPicture.h"

OwnedIcon createIconPicture(const DecodedPicture& picture) {
  if (picture.layout != PixelLayout::iconImage || picture.pixels.empty()) return OwnedIcon();
  // The calls take the bytes as writable, though they only read them.
  auto* data = const_cast<PBYTE>(picture.pixels.data());
  const DWORD size = static_cast<DWORD>(picture.pixels.size());
  // Cursor files become icons as well; PNG entries go the same way, the call accepts PNG data.
  HICON icon = CreateIconFromResourceEx(data, size, TRUE, 0x30000, picture.width, picture.height, LR_DEFAULTCOLOR);
  if (!icon && picture.iconBitCount != 16) icon = CreateIconFromResource(data, size, TRUE, 0x30000);
  return OwnedIcon(icon);
}
