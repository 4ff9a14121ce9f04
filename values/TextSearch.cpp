#include <cstring>

#include "values/Text.h"
#include "values/ValueBlocks.h"

namespace {

// Only A to Z fold: the other bytes belong to two-byte characters or are not letters, and
// the C library's tolower would depend on the locale.
unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

bool matchesAt(const unsigned char* place, TextRef sought, bool ignoreCase) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(sought.chars);
  for (int32_t i = 0; i < sought.length; ++i) {
    if (place[i] == s[i]) continue;
    if (!ignoreCase || foldAscii(place[i]) != foldAscii(s[i])) return false;
  }
  return true;
}

// Bytes taken by the character at `place`: two for a lead byte unless it is the last byte.
int32_t characterWidth(const unsigned char* place, int32_t remaining) {
  return place[0] >= 0x80 && remaining >= 2 ? 2 : 1;
}

// Walks `text` as replaceText does; `emit` receives each piece of the result in order.
template <typename Emit>
void walkReplacing(TextRef text, TextRef sought, TextRef replacement, Emit emit) {
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(text.chars);
  int32_t place = 0;
  while (text.length - place >= sought.length) {
    if (std::memcmp(base + place, sought.chars, static_cast<size_t>(sought.length)) == 0) {
      emit(replacement.chars, replacement.length);
      place += sought.length;
    } else {
      const int32_t width = characterWidth(base + place, text.length - place);
      emit(text.chars + place, width);
      place += width;
    }
  }
  emit(text.chars + place, text.length - place);
}

// The marker with each quoteToken spelled as '"'. A marker without one is used as it is, so
// the common case needs no temporary; otherwise `storage` holds the spelled-out copy.
TextRef spelledOut(TextRef marker, Text& storage) {
  if (findText(marker, quoteToken, 0, false) == -1) return marker;
  storage = replaceText(marker, quoteToken, "\"");
  return storage;
}

}  // namespace

int32_t findText(TextRef text, TextRef sought, int32_t start, bool ignoreCase) {
  if (sought.length == 0) return -1;
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(text.chars);
  int32_t place = start < 1 ? 0 : start - 1;
  if (place >= text.length) return -1;
  int32_t remaining = text.length - place;
  while (remaining >= sought.length) {
    if (matchesAt(base + place, sought, ignoreCase)) return place + 1;
    // A lead byte right before the terminator leaves less than any sought text: the end.
    const int32_t width = characterWidth(base + place, remaining);
    place += width;
    remaining -= width;
  }
  return -1;
}

Text replaceText(TextRef text, TextRef sought, TextRef replacement) {
  if (text.length == 0) return Text();
  if (sought.length == 0) return textMid(text, 1, text.length);

  // First pass sizes the result, so that it takes one block of the right size. The total is
  // kept in 64 bits: a long replacement repeated often can exceed what a Text can count.
  int64_t total = 0;
  walkReplacing(text, sought, replacement, [&](const char*, int32_t n) { total += n; });
  if (total == 0) return Text();
  if (total > INT32_MAX) ValueBlocks::reportTooLong(static_cast<uint64_t>(total) + 1);

  char* out;
  Text result = ValueBlocks::newText(static_cast<int32_t>(total), out);
  walkReplacing(text, sought, replacement, [&](const char* piece, int32_t n) {
    std::memcpy(out, piece, static_cast<size_t>(n));
    out += n;
  });
  return result;
}

Text textBetween(TextRef text, TextRef startMarker, TextRef endMarker, int32_t start, bool ignoreCase) {
  Text startStorage, endStorage;
  const TextRef startSought = spelledOut(startMarker, startStorage);
  const TextRef endSought = spelledOut(endMarker, endStorage);

  const int32_t startAt = findText(text, startSought, start, ignoreCase);
  if (startAt == -1) return Text();
  // In 64 bits: a start marker that ends a text of the greatest length ends at 2147483647.
  const int64_t valueAt = int64_t{startAt} + startSought.length;
  if (valueAt > text.length) return Text();  // nothing can follow the start marker
  const int32_t endAt = findText(text, endSought, static_cast<int32_t>(valueAt), ignoreCase);
  if (endAt == -1) return Text();
  return textMid(text, static_cast<int32_t>(valueAt), endAt - static_cast<int32_t>(valueAt));
}
