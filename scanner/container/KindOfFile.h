#pragma once
// What a row says a file is, from its first bytes alone: the picture kind that the window's
// recognition gives it, else an archive or a compressed file named by its signature, else "other".
// An archive's members are not read: the verdict is on the archive's own bytes.
#include <cstddef>
#include <string_view>

// Enough for every signature below: a tar's magic ends at byte 265 of its first 512-byte block.
constexpr size_t kindBytes = 512;

// `start` is the file's first kindBytes bytes, or all of it where it is shorter.
const char* kindOfFile(std::string_view start);
