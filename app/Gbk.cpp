#include "app/Gbk.h"

#include <windows.h>

static constexpr UINT gbkCodePage = 936;

std::wstring wideFromGbk(TextRef text) {
  const int length = textLength(text);
  if (length == 0) return {};
  const int wideLength = MultiByteToWideChar(gbkCodePage, 0, textChars(text), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(gbkCodePage, 0, textChars(text), length, wide.data(), wideLength);
  return wide;
}
