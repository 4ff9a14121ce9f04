#pragma once
// The window's verdict on one file: what its labels or its notice show after the file has been
// dropped and the identify button pressed, and how the window's whole-file read went.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scanner/platform/Files.h"
#include "values/ByteSet.h"

// Every status but `read` is one where the window's read gives no bytes, so it shows the notice.
enum class ReadStatus {
  read,        // the whole file was read
  empty,       // a file of no bytes
  tooLarge,    // 2 GiB or more: the window's length is a signed 32-bit number
  unreadable,  // could not be opened, read or listed; `reason` says why
  notAFile,    // a pipe, socket or device
  link,        // a symbolic link met in a folder, not followed
  busy,        // held open for writing by another program (Windows); `reason` says so
};
const char* statusName(ReadStatus status);

struct Verdict {
  ReadStatus status = ReadStatus::unreadable;
  std::string reason;     // the system's words for an unreadable path, else empty
  int64_t size = -1;      // the file's length in bytes (what was read, if it shrank); -1 where none was learnt
  std::optional<int64_t> modified;  // when it was last written, as ReadOnlyFile gives it, where it was opened
  int32_t position = -1;  // 1-based position of the first marker; -1 where the notice shows
  std::string tool;       // the labels' GBK bytes, either possibly empty
  std::string time;
  const char* kind = nullptr;  // what the first bytes show (KindOfFile.h), where any were read

  bool trace() const { return position != -1; }
};

// Pieces of this size keep a worker's memory small whatever the file's size, and stay in the
// processor's own cache while they are searched: over a 1 GB file, pieces of 128 KiB are searched
// 2.6 times as fast as pieces of 1 MiB, whose copy the search must fetch from memory again.
constexpr int32_t defaultPieceSize = 1 << 17;

// The verdict on the bytes that the window's whole-file read would give, read in pieces of
// `pieceSize` bytes (at least 1) rather than copied whole: each piece is searched together with
// the previous one's last bytes, one fewer than the marker has, so that the first marker is found
// wherever it lies, and the values are taken from the bytes that follow it.
Verdict scanFile(const NativePath& path, int32_t pieceSize = defaultPieceSize);

// scanFile's two steps, for a caller that reads more of the same file. The first opens it as the
// window's read does and answers whether there are bytes to read; where there are none, the verdict
// is whole. The second reads them in pieces, or takes the bytes of the whole file read at once.
bool openForVerdict(const NativePath& path, ReadOnlyFile& file, Verdict& verdict);
// `seen`, where given, is shown each piece as it is read (its offset in the file, its bytes), so that a
// reader of the same file's structure may take its bytes from the verdict's read rather than read
// them again; the pieces are the verdict's own, which may stop short of the file's end.
using PieceSeen = std::function<void(int64_t offset, const unsigned char* bytes, int64_t count)>;
void identifyInPieces(ReadOnlyFile& file, int32_t pieceSize, Verdict& verdict, const PieceSeen& seen = nullptr);
void identifyWhole(BytesRef whole, Verdict& verdict);
