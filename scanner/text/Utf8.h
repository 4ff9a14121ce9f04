#pragma once
// UTF-8's bit pattern for one code. Surrogates are not refused: a lone one from a Windows path
// keeps its three bytes, which are never valid UTF-8, so the output's escapes show it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Each byte as the ISO 8859-1 character of that code: the encoding of PNG's tEXt and zTXt chunks,
// and what Exif's "ASCII" fields hold where a writer put bytes past 0x7F in them.
inline std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` and its code; 0 where the
// first byte begins none. The byte ranges are the Unicode Standard's Table 3-7, which leave out
// overlong forms, surrogates and codes past U+10FFFF.
inline size_t utf8SequenceAt(std::string_view bytes, uint32_t& code) {
  if (bytes.empty()) return 0;
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char first = at(0);
  size_t length;
  uint32_t lowest;
  if (first < 0x80) {
    code = first;
    return 1;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2, code = first & 0x1F, lowest = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, code = first & 0x0F, lowest = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, code = first & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (at(i) & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

inline bool isWellFormedUtf8(std::string_view bytes) {
  uint32_t code;
  for (size_t place = 0; place < bytes.size();) {
    const size_t length = utf8SequenceAt(bytes.substr(place), code);
    if (length == 0) return false;
    place += length;
  }
  return true;
}

// Text that a format leaves without a stated encoding: as it is where it is UTF-8 (ASCII among it),
// else read as Latin-1, which any bytes are.
inline std::string utf8OrLatin1(std::string_view bytes) {
  return isWellFormedUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
}
