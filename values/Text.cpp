/*
 * Creates, copies and measures counted, zero-terminated texts. Copies go through copyOf, which
 * returns the storage-free empty text for length 0 and otherwise fills a block from newText. It
 * takes the length as given, so callers check or cut it first.
 */
#include "values/Text.h"

#include <cstring>

#include "values/Memory.h"
#include "values/ValueBlocks.h"

namespace {

// A text is counted in a signed 32-bit length; anything longer cannot be held as one.
int32_t countedLength(size_t length) {
  if (length > static_cast<size_t>(INT32_MAX)) ValueBlocks::reportTooLong(uint64_t{length} + 1);
  return static_cast<int32_t>(length);
}

Text copyOf(const char* chars, int32_t length) {
  if (length == 0) return Text();
  char* out;
  Text result = ValueBlocks::newText(length, out);
  std::memcpy(out, chars, static_cast<size_t>(length));
  return result;
}

}  // namespace

Text ValueBlocks::newText(int32_t length, char*& chars) {
  Text result;
  // Widened before adding the terminator's byte, since 2147483647 + 1 would overflow int32_t.
  result.chars_ = static_cast<char*>(obtainBlock(static_cast<size_t>(length) + 1));
  result.chars_[length] = '\0';
  result.length_ = length;
  chars = result.chars_;
  return result;
}

void Text::release() noexcept {
  releaseBlock(chars_);
  // Clearing the pointer makes a second release, such as the destructor's, do nothing.
  forget();
}

TextRef::TextRef(const char* text) noexcept
    : chars(text != nullptr ? text : ""), length(0) {
  const size_t count = std::strlen(chars);
  // A longer string is viewed only up to its first INT32_MAX bytes, whereas countedLength ends the
  // program.
  length = count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
}

const char* textChars(TextRef text) { return text.chars; }

Text textFromAddress(const void* address) {
  if (address == nullptr) return Text();
  const char* chars = static_cast<const char*>(address);
  return copyOf(chars, countedLength(std::strlen(chars)));
}

int32_t textLength(TextRef text) { return text.length; }

Text textMid(TextRef text, int32_t start, int32_t length) {
  const int32_t total = text.length;
  if (start < 1 || start > total || length < 1) return Text();
  // In 64 bits, so that a length of 2147483647 means "to the end" instead of wrapping.
  if (int64_t{start} - 1 + length > total) length = total - start + 1;
  // For "abcdef", start 5 and length 10, the length is cut to 2 and the copy from offset 4 gives
  // "ef".
  return copyOf(text.chars + (start - 1), length);
}
