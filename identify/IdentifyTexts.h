#pragma once
// The byte sequences the identification looks for and the texts it shows. All are 8-bit in
// the ANSI code page; the Chinese ones are GBK, written as escapes.
#include <cstdint>

// Case-sensitive and without a quote, so that it matches inside "stEvt:softwareAgent=" and
// whatever quoting follows.
inline constexpr char agentMarker[] = "softwareAgent=";
// Bytes taken from the first byte of the found marker on.
inline constexpr int32_t scanLength = 300;
inline constexpr char toolStartMarker[] = "softwareAgent=\"";
inline constexpr char timeStartMarker[] = "when=\"";
inline constexpr char valueEndMarker[] = "\"";

// 该图片没有发现PS迹象
// 但这并不代表100%没有进行PS
inline constexpr char noTraceNotice[] =
    "\xB8\xC3\xCD\xBC\xC6\xAC\xC3\xBB\xD3\xD0\xB7\xA2\xCF\xD6" "PS" "\xBC\xA3\xCF\xF3"
    "\r\n"
    "\xB5\xAB\xD5\xE2\xB2\xA2\xB2\xBB\xB4\xFA\xB1\xED" "100%" "\xC3\xBB\xD3\xD0\xBD\xF8\xD0\xD0" "PS";

// 提示！ (the full-width exclamation mark is A3 A1)
inline constexpr char noticeTitle[] = "\xCC\xE1\xCA\xBE\xA3\xA1";
