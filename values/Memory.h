#pragma once
// Storage blocks for every non-empty value. Running out of memory is not an error a caller
// can handle: the handler reports it and ends the program, so no partial value ever exists.
#include <cstddef>

using OutOfMemoryHandler = void (*)(size_t requestedBytes);
using BlockAllocator = void* (*)(size_t bytes);
using BlockReleaser = void (*)(void* block);

// Never returns null: on failure it calls the out-of-memory handler with `bytes`.
void* obtainBlock(size_t bytes);
// Releasing null does nothing.
void releaseBlock(void* block);

// Calls the handler; aborts if the handler returns, since callers rely on not coming back.
[[noreturn]] void reportOutOfMemory(size_t requestedBytes);

// Null restores the default: a message with the byte count on stderr, then exit status -1.
void setOutOfMemoryHandler(OutOfMemoryHandler handler);

// Seams for tests (failing or counting allocation). Each returns the previous function; null
// restores the default (malloc, free). A replaced allocator must be paired with a releaser that
// can release its blocks unless it hands out malloc blocks.
BlockAllocator setBlockAllocator(BlockAllocator allocator);
BlockReleaser setBlockReleaser(BlockReleaser releaser);
