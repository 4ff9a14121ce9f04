#pragma once
// The names of a list of paths (--files-from), one a line or NUL-separated, read as they come so that
// a list of any length costs one name's memory. Names are taken exactly as the list holds them: any
// bytes on POSIX; on Windows UTF-8, or UTF-16LE where the list begins with its byte order mark, and
// there a line's carriage return, which no Windows name can hold, is dropped. Empty names are skipped.
#include <cstdio>
#include <functional>
#include <string>

#include "scanner/platform/Files.h"

// False, with the reason, where the list could not be read; `each` answers false to stop early.
bool readPathList(std::FILE* list, bool nulSeparated, const std::function<bool(NativePath&&)>& each, std::string& reason);
