#include "picture/win32/IconPicture.h"

OwnedIcon createIconPicture(const IconImage& image) {
  if (image.bytes.empty()) return OwnedIcon();
  // The calls take the bytes as writable, though they only read them.
  auto* data = const_cast<PBYTE>(image.bytes.data());
  const DWORD size = static_cast<DWORD>(image.bytes.size());
  // Cursor files become icons as well; PNG entries go the same way, the call accepts PNG data.
  HICON icon = CreateIconFromResourceEx(data, size, TRUE, 0x30000, image.width, image.height, LR_DEFAULTCOLOR);
  if (!icon && image.bitCount != 16) icon = CreateIconFromResource(data, size, TRUE, 0x30000);
  return OwnedIcon(icon);
}
