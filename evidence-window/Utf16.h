// The window's texts are UTF-16 (the Unicode API's); files and the scanner's rows are UTF-8.
#pragma once
#include <string>
#include <string_view>

std::string utf8FromUtf16(std::u16string_view text);
// Invalid UTF-8 (which the scanner's rows never hold) becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
