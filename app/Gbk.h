// The program's texts are GBK; the platform is handed them as UTF-16, converted explicitly from
// code page 936, so that they read right whatever the system's own ANSI code page is.
#pragma once
#include <cstddef>
#include <string>

#include "values/Memory.h"
#include "values/Text.h"

// Conversions take their storage from the value blocks: a conversion that finds no memory ends the
// program with the same report as any value, where a std::bad_alloc would leave a window procedure
// and end it without one.
template <class T>
struct BlockAllocation {
  using value_type = T;
  BlockAllocation() = default;
  template <class U>
  BlockAllocation(const BlockAllocation<U>&) noexcept {}
  T* allocate(std::size_t count) { return static_cast<T*>(obtainBlock(count * sizeof(T))); }
  void deallocate(T* block, std::size_t) noexcept { releaseBlock(block); }
  friend bool operator==(BlockAllocation, BlockAllocation) noexcept { return true; }
  friend bool operator!=(BlockAllocation, BlockAllocation) noexcept { return false; }
};

using WideText = std::basic_string<wchar_t, std::char_traits<wchar_t>, BlockAllocation<wchar_t>>;

WideText wideFromGbk(TextRef text);

// Writes the text into `buffer`, zero-terminated, cut at a character boundary when it holds fewer
// than `capacity` - 1 characters; gives the UTF-16 units written. Allocates nothing, so that a window
// can answer for its text with whatever memory is left.
int copyWideFromGbk(TextRef text, wchar_t* buffer, int capacity);
// The UTF-16 units of the text, without the terminator.
int wideLengthOfGbk(TextRef text);
