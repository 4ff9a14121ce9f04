#pragma once
// A file's XMP editing history (xmpMM:History), read by a full XMP reader (Exiv2) from whatever
// form the packet takes, beside the window's verdict, which only knows one spelling of one field.
#include <string>
#include <vector>

#include "scanner/platform/Files.h"

struct HistoryEvent {
  std::string action, when, softwareAgent, changed;  // UTF-8; empty where the event lacks the field
};

struct FileHistory {
  std::vector<HistoryEvent> events;  // in the order of the history's sequence
  std::string error;                 // why the file's XMP could not be read; empty when it was
};

// Once, before the first read: sets up the XMP toolkit and silences Exiv2's own warnings, which
// the error field replaces.
void startHistoryReading();

// Safe to call from any thread; the XMP parsing itself runs one file at a time.
FileHistory readHistory(const NativePath& path);
