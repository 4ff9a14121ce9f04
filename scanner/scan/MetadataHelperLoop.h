#pragma once
// A metadata helper's whole life (MetadataHelpers.h): it bounds itself, says that it is ready, then
// answers each path it is sent with the file's row, until the run closes the pipe.
#include <cstdint>

#include "scanner/output/Output.h"

// The process's exit status: 0 once the run has closed the pipe.
int serveMetadataRequests(Format format, Columns columns, int64_t heldAtMost, int64_t memoryLimit);
