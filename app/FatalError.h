// The two ways the program ends at once: exhausted memory and a start window that cannot be made.
#pragma once
#include <cstddef>

[[noreturn]] void endForExhaustedMemory(std::size_t requestedBytes);
[[noreturn]] void endForMissingMainWindow();
