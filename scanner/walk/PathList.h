#pragma once
// The names of a list of paths (--files-from), one a line or NUL-separated, read as they come so that
// a list of any length costs one name's memory. Names are taken exactly as the list holds them: any
// bytes on POSIX; on Windows UTF-8, or UTF-16LE where the list begins with its byte order mark.
// Empty names are skipped. A line's carriage return (a list written on Windows ends its lines in CR
// LF) is dropped on Windows, where no name can hold one, and on POSIX where nothing has the name
// with it. A NUL in a list of lines is an error: such a list is NUL-separated, and is read with -0.
#include <functional>
#include <string>

#include "scanner/platform/Files.h"
#include "scanner/platform/ListInput.h"

// False, with the reason, where the list could not be read; `each` answers false to stop early. It
// is handed each name in a buffer of the reader's, which it may take by moving from it. `beforeRead`
// is called before each read of the list, which may wait for its writer: a caller that holds names
// to take several at once takes them there, so that none waits on a late list; it too answers false
// to stop.
bool readPathList(ListInput& list, bool nulSeparated, const std::function<bool(NativePath&)>& each, std::string& reason,
                  const std::function<bool()>& beforeRead = {});
