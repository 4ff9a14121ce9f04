#pragma once
// UTF-8's bit pattern for one code. Surrogates are not refused: a lone one from a Windows path
// keeps its three bytes, which are never valid UTF-8, so the output's escapes show it.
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

// Whether `bytes` are well-formed UTF-8: the byte ranges of the Unicode Standard's Table 3-7, which
// leave out overlong forms, surrogates and codes past U+10FFFF.
inline bool isWellFormedUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || bytes.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      // Only the second byte's range depends on the lead; every later one is 80 to BF.
      const unsigned char low = k == 1 && lead == 0xE0 ? 0xA0 : k == 1 && lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = k == 1 && lead == 0xED ? 0x9F : k == 1 && lead == 0xF4 ? 0x8F : 0xBF;
      if (next < low || next > high) return false;
    }
    i += length;
  }
  return true;
}

// Text that a format leaves without a stated encoding: as it is where it is UTF-8 (ASCII among it),
// else read as Latin-1, which any bytes are.
inline std::string utf8OrLatin1(std::string_view bytes) {
  return isWellFormedUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
}
