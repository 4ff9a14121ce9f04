#pragma once
// A label's GBK bytes as the label shows them, in UTF-8: code page 936 as Windows' (and Wine's)
// MultiByteToWideChar reads it, not as iconv's GBK, which differs on 0x80, 0xFF and the codes
// without a character.
#include <string>
#include <string_view>

std::string utf8FromLabelBytes(std::string_view gbk);
