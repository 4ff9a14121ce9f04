// A program that runs out of memory for its first value, for the fatal error box's end-to-end test.
#include <windows.h>

#include "app/FatalError.h"
#include "values/ByteSet.h"
#include "values/Memory.h"

static void* noMemory(size_t) { return nullptr; }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  setOutOfMemoryHandler(endForExhaustedMemory);
  setBlockAllocator(noMemory);
  ByteSet never = bytesFromAddress("0123456789", 10);
  return bytesLength(never);  // not reached: the fatal box ends the program
}
