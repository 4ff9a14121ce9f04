// Which of the decoders' outcomes it was; the display only asks whether there is a picture, the
// tests and the preview tool ask why not.
#pragma once

enum class DecodeStatus {
  decoded,
  notRecognised,  // fewer than eight bytes, or no test of the recognition matches
  malformed,      // the data contradicts itself or its format
  unsupported,    // a well-formed variant that the box does not show (compressed BMP, say)
  truncated,      // the data ends before what it declares
  tooLarge,       // beyond the size gate, or more than the data can back
  outOfMemory,
};

// The enumerator's own name, "tooLarge" say.
const char* statusName(DecodeStatus status);
