#pragma once
// How many processors this process may run on: those of its affinity (taskset, start /affinity, a
// batch system's allocation), not all that the machine has.

// At least 1.
unsigned processorsAvailable();
