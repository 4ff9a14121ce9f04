/*
 * Counts the processors in this process's affinity mask, else takes the standard library's count,
 * which may be 0 for unknown.
 */
#include "scanner/platform/Processors.h"

#include <sched.h>

#include <thread>

unsigned processorsAvailable() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  const unsigned all = std::thread::hardware_concurrency();
  return all != 0 ? all : 1;
}
