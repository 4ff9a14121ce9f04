#pragma once
// Exiv2's JPEG and PNG readers decode a file's XMP packet in the middle of reading its Exif and IPTC,
// and XMP decoding must run one file at a time. Here the packet that the reader would decode is found
// as that reader finds it and hidden from it by one changed byte of its signature, so that the rest
// of the metadata is read on any thread at once and the packet is decoded apart.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class HiddenXmp {
public:
  // Hides the XMP of a JPEG's head or a PNG's whole bytes: false, with nothing changed, where the
  // file keeps it in a way only the toolkit's reader reads (compressed or hex-coded PNG text, more
  // than one PNG packet, a chunk walk that the reader would give up on).
  bool hideIn(std::string& bytes);
  // Puts the hidden bytes back: whoever reads `bytes` next sees them as they were.
  ~HiddenXmp() { restore(); }
  void restore();

  // The packet that the reader would have decoded, empty where there is none; it lies in `bytes`.
  std::string_view packet() const { return packet_; }

private:
  bool hideInJpeg(std::string& bytes);
  bool hideInPng(std::string& bytes);
  void hide(std::string& bytes, size_t at);

  std::string* bytes_ = nullptr;
  std::vector<std::pair<size_t, char>> changed_;
  std::string_view packet_;
};
