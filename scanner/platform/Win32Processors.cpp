/*
 * Counts the processors that this process's affinity mask allows, else those of the hardware, and
 * at least 1.
 */
#include "scanner/platform/Processors.h"

#include <windows.h>

#include <thread>

unsigned processorsAvailable() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    // Each step clears the lowest set bit: 1011 takes three.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all != 0 ? all : 1;
}
