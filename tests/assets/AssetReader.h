#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Reads fixed-width fields out of an asset file's bytes. Every read checks its range first, so a truncated or
// malformed asset fails the test with an exception instead of reading past the buffer.
class AssetReader {
 public:
  explicit AssetReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  std::uint8_t u8(std::size_t at) const { return bytes_[checked(at, 1)]; }
  std::uint16_t le16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
  std::uint32_t le32(std::size_t at) const { return le16(at) | static_cast<std::uint32_t>(le16(at + 2)) << 16; }
  std::uint32_t be32(std::size_t at) const {
    checked(at, 4);
    return static_cast<std::uint32_t>(u8(at)) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3);
  }

  std::string text(std::size_t at, std::size_t length) const {
    checked(at, length);
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(at + length));
  }

  const std::uint8_t* span(std::size_t at, std::size_t length) const { return bytes_.data() + checked(at, length); }

 private:
  std::size_t checked(std::size_t at, std::size_t length) const {
    if (at > bytes_.size() || length > bytes_.size() - at)
      throw std::out_of_range("read of " + std::to_string(length) + " bytes at " + std::to_string(at) +
                              " runs past the end of " + std::to_string(bytes_.size()) + " bytes");
    return at;
  }

  const std::vector<std::uint8_t>& bytes_;
};
