/*
 * Converts between UTF-16 and UTF-8 one code point at a time, putting U+FFFD where the input is
 * malformed.
 */
#include "evidence-window/Utf16.h"

#include <cstdint>

#include "scanner/text/Utf8.h"

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate counts only with a low one after it: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    appendUtf8(out, c);
  }
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t c;
    const size_t length = utf8SequenceAt(text.substr(i), c);
    // Stepping one byte keeps the loop moving and lets it pick up the next valid sequence.
    if (length == 0) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}
