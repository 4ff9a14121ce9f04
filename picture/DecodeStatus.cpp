/*
 * Maps each status to a string literal, which the caller must not free.
 */
#include "picture/DecodeStatus.h"

const char* statusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::decoded: return "decoded";
    case DecodeStatus::notRecognised: return "notRecognised";
    case DecodeStatus::malformed: return "malformed";
    case DecodeStatus::unsupported: return "unsupported";
    case DecodeStatus::truncated: return "truncated";
    case DecodeStatus::tooLarge: return "tooLarge";
    case DecodeStatus::outOfMemory: return "outOfMemory";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}
