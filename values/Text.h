#pragma once
// Text: an 8-bit zero-terminated string in the ANSI code page (GBK on the target systems).
// Lengths and positions count bytes; positions start at 1 and -1 means not found. A byte of
// 0x80 or above begins a two-byte character, which only the searches step over.
#include <cstdint>

// Move-only owner of one zero-terminated block; the empty text holds no storage.
class Text {
public:
  constexpr Text() noexcept = default;
  Text(Text&& other) noexcept : chars_(other.chars_), length_(other.length_) { other.forget(); }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      release();
      chars_ = other.chars_;
      length_ = other.length_;
      other.forget();
    }
    return *this;
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { release(); }

  void release() noexcept;
  bool isEmpty() const noexcept { return chars_ == nullptr; }

private:
  friend struct TextRef;
  friend struct ValueBlocks;
  void forget() noexcept { chars_ = nullptr; length_ = 0; }
  char* chars_ = nullptr;
  int32_t length_ = 0;  // kept beside the block so that a length never costs a scan
};

// Read-only view of a Text or of constant characters; null and "" are both the empty text.
struct TextRef {
  TextRef(const Text& text) noexcept
      : chars(text.chars_ != nullptr ? text.chars_ : ""), length(text.length_) {}
  TextRef(const char* text) noexcept;

  const char* chars;  // never null
  int32_t length;
};

// Never null ("" for the empty text), so it can go straight to the platform.
const char* textChars(TextRef text);
// A copy of the zero-terminated bytes at `address`; empty for null or a zero first byte.
Text textFromAddress(const void* address);
int32_t textLength(TextRef text);
// Bytes from `start` (a start below 1 gives the empty text), cut off at the end.
Text textMid(TextRef text, int32_t start, int32_t length);

// The searches step over two-byte characters from `start` on, so a match never begins at the
// second byte of a character. They allocate nothing. An empty `sought` is never found.
int32_t findText(TextRef text, TextRef sought, int32_t start, bool ignoreCase);
// Every occurrence of `sought`, left to right and without overlap; case-sensitive.
Text replaceText(TextRef text, TextRef sought, TextRef replacement);
// The text between the first `startMarker` at or after `start` and the next `endMarker`
// after it; empty when either is missing. In the markers each quoteToken stands for a '"'.
Text textBetween(TextRef text, TextRef startMarker, TextRef endMarker, int32_t start, bool ignoreCase);

// "#引号" in GBK: lets a marker spell a double quote where a quote is awkward to write.
inline constexpr char quoteToken[] = "#\xD2\xFD\xBA\xC5";
