#pragma once
// Reading the fixtures and building JPEG segments by hand, for the evidence tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixture(const std::string& name) {
  return fileBytes(std::string(RETUSCAN_EVIDENCE_FIXTURES) + "/jpeg/" + name);
}

// A marker segment whose length field says `declared` (by default its body's length plus two).
inline std::string segment(uint8_t marker, const std::string& body, long declared = -1) {
  const size_t length = declared < 0 ? body.size() + 2 : static_cast<size_t>(declared);
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8 & 0xFF),
                     static_cast<char>(length & 0xFF)} +
         body;
}

inline std::string be16(unsigned value) {
  return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string be32(uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

inline const std::string soi{'\xFF', '\xD8'};
inline const std::string sos = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
