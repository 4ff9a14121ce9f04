// The whole-file read behind a drop: all of a file's bytes, or nothing.
#pragma once
#include "values/ByteSet.h"
#include "values/Text.h"

// Empty for an empty path, and on any failure: no such file, a folder, no access, a file that another
// program holds open for writing, an empty file, or one of 2 GiB or more. A file that shrinks while
// it is read gives what was read. Where `widePath` is given it names the file, in UTF-16, so that
// a name the ANSI code page cannot hold still opens; `path` is then the same name in ANSI.
ByteSet readFileBytes(TextRef path, const wchar_t* widePath = nullptr);
