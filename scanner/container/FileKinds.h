#pragma once
// The kinds of file whose metadata the scanner reads its own way, told by their first bytes.
#include <string_view>

// The start of image marker (ITU-T T.81, B.2.1).
constexpr std::string_view jpegStartOfImage("\xFF\xD8", 2);
// PNG, 5.2.
constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);
// A RIFF file's form type at bytes 8 to 11 (the WebP container, "RIFF header").
constexpr std::string_view riffSignature("RIFF", 4), webpFormType("WEBP", 4);
constexpr size_t webpHeaderBytes = 12;

inline bool isJpeg(std::string_view start) { return start.substr(0, jpegStartOfImage.size()) == jpegStartOfImage; }

inline bool isPng(std::string_view start) { return start.substr(0, pngSignature.size()) == pngSignature; }

inline bool isWebp(std::string_view start) {
  return start.size() >= webpHeaderBytes && start.substr(0, 4) == riffSignature && start.substr(8, 4) == webpFormType;
}

// A TIFF file's header (TIFF 6.0, section 2): its byte order, then 42.
inline bool isTiff(std::string_view start) {
  return start.substr(0, 4) == std::string_view("II*\0", 4) || start.substr(0, 4) == std::string_view("MM\0*", 4);
}
