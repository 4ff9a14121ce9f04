#pragma once
#include <windows.h>

#include "values/ByteSet.h"

// The bytes of the placeholder picture that the program carries as a resource; empty when absent.
BytesRef placeholderPicture(HINSTANCE instance);
