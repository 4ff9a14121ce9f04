#include "app/Gbk.h"

#include <windows.h>

static constexpr UINT gbkCodePage = 936;

WideText wideFromGbk(TextRef text) {
  const int length = textLength(text);
  if (length == 0) return {};
  const int wideLength = MultiByteToWideChar(gbkCodePage, 0, textChars(text), length, nullptr, 0);
  WideText wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(gbkCodePage, 0, textChars(text), length, wide.data(), wideLength);
  return wide;
}

int wideLengthOfGbk(TextRef text) {
  if (textLength(text) == 0) return 0;
  return MultiByteToWideChar(gbkCodePage, 0, textChars(text), textLength(text), nullptr, 0);
}

// 1 or 2: the bytes of the character at `at`, as the code page splits them.
static int characterBytes(TextRef text, int at) {
  return IsDBCSLeadByteEx(gbkCodePage, static_cast<BYTE>(text.chars[at])) && at + 1 < text.length ? 2 : 1;
}

static int characterCount(TextRef text) {
  int characters = 0;
  for (int at = 0; at < text.length; ++characters) at += characterBytes(text, at);
  return characters;
}

static int bytesOfCharacters(TextRef text, int characters) {
  int bytes = 0;
  for (; characters > 0 && bytes < text.length; --characters) bytes += characterBytes(text, bytes);
  return bytes;
}

int copyWideFromGbk(TextRef text, wchar_t* buffer, int capacity) {
  if (capacity <= 0) return 0;
  // Every GBK character is one UTF-16 unit, so as many whole characters as the buffer has room for;
  // should a malformed pair give two units, one character fewer until they fit.
  const int total = characterCount(text);
  int written = 0;
  for (int characters = total < capacity - 1 ? total : capacity - 1; characters > 0 && written == 0; --characters)
    written = MultiByteToWideChar(gbkCodePage, 0, text.chars, bytesOfCharacters(text, characters), buffer,
                                  capacity - 1);
  buffer[written] = L'\0';
  return written;
}
