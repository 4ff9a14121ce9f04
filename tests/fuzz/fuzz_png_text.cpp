// Walks arbitrary bytes as a PNG's chunks and checks the bounds of what comes out: however the
// chunks are broken, the texts, the program chunks given and the notes stay within their limits,
// and each offset lies inside the input. The chunk iterator under every walk of a PNG is held to the
// same: each chunk just after the one before, its data within the bytes, a cut chunk the last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scanner/container/PngChunks.h"
#include "scanner/evidence/PngText.h"
#include "scanner/Limits.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const PngTextEvidence evidence = readPngText(BytesRef(data, static_cast<int32_t>(size)));
  require(evidence.programs.size() <= Limits::pngProgramTextsListed);
  require(evidence.notes.size() <= Limits::pngProblemsListed);
  require(evidence.programs.size() + evidence.programs.notListed() <= evidence.textChunks);
  for (const PngProgramText& p : evidence.programs) {
    require(p.offset < size);
    // A Latin-1 byte becomes at most two bytes of UTF-8.
    require(p.text.size() <= 2 * Limits::pngTextBytes);
    require(p.encoding == PngTextEncoding::Latin1 || p.text.size() <= Limits::pngTextBytes);
    require(pngKeywordNamesProgram(p.keyword));
  }
  for (const PngTextNote& note : evidence.notes) require(note.offset <= size);
  if (evidence.exifOffset) require(*evidence.exifOffset < size);
  if (evidence.xmpOffset) require(*evidence.xmpOffset < size);
  if (!evidence.isPng) require(evidence.programs.empty() && evidence.notes.empty() && evidence.textChunks == 0);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PngChunks chunks(bytes);
  size_t next = pngSignature.size();
  bool cut = false;
  for (PngChunk chunk; chunks.next(chunk);) {
    require(!cut && chunk.offset == next && chunk.dataOffset == next + pngChunkHeaderBytes);
    require(chunk.data.size() <= chunk.length && chunk.dataOffset + chunk.data.size() <= size);
    require(chunk.dataWhole == (chunk.data.size() == chunk.length) && (chunk.dataWhole || !chunk.crcFound));
    cut = !chunk.crcFound;
    next = chunk.dataOffset + chunk.length + pngChunkCrcBytes;
  }
  require(size < pngSignature.size() || chunks.place() <= size);
  return 0;
}
