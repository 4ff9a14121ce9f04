/*
 * Looks up the picture among the module's resources and wraps its bytes. LockResource's pointer
 * needs no unlocking or freeing and is good while the module stays loaded.
 */
#include "app/Placeholder.h"

#include "app/Resources.h"

BytesRef placeholderPicture(HINSTANCE instance) {
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(placeholderResource), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!resource) return BytesRef(nullptr, 0);
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return BytesRef(nullptr, 0);
  return BytesRef(static_cast<const unsigned char*>(bytes), static_cast<int32_t>(SizeofResource(instance, resource)));
}
