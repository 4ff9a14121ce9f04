#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixtures.h"

namespace {

// The jpeg/ fixture `name`.
std::string fixture(const std::string& name) { return readFixture("jpeg/" + name); }

// The fixtures are 45 x 40: rows of 135 bytes, padded to 136.
constexpr int32_t fixtureWidth = 45, fixtureHeight = 40;

// NAME.rgb is what ImageMagick, linking the same libjpeg-turbo, decodes NAME.jpg to.
TEST(JpegDecoder, MatchesImageMagickPixelForPixel) {
  const char* const cases[] = {
      "colour.jpg",       // 4:2:0
      "grey.jpg",         // one component, copied into all three
      "progressive.jpg",  // several scans, which jpeg_start_decompress reads first
      "progressive_420.jpg",   // libjpeg's simple progression: 10 scans
      "progressive_cmyk.jpg",  // 18 scans
      // Cut halfway through the scan: the upper part as far as the data goes, the lower part as
      // libjpeg fills it.
      "truncated.jpg",
      // Inverted CMYK shown as red = C x K / 255, rounded: ImageMagick shows it so too.
      "cmyk.jpg",
  };
  for (const std::string name : cases) {
    const std::string file = fixture(name);
    const std::string reference = fixture(name.substr(0, name.size() - 4) + ".rgb");
    ASSERT_EQ(reference.size(), size_t{fixtureWidth * fixtureHeight * 3}) << name;
    StillPicture picture;
    ASSERT_EQ(decodeJpeg(viewOf(file), picture), DecodeStatus::decoded) << name;
    EXPECT_EQ(picture.kind, PictureKind::jpeg);
    EXPECT_EQ(picture.layout, PixelLayout::bgr24);
    ASSERT_EQ(picture.width, fixtureWidth);
    ASSERT_EQ(picture.height, fixtureHeight);
    ASSERT_EQ(picture.stride, 136);
    ASSERT_GE(picture.pixels.size(), size_t{136 * fixtureHeight});
    const std::string rgb = rgbOf(picture);
    ASSERT_EQ(rgb.size(), reference.size()) << name;
    int mismatches = 0;
    for (size_t at = 0; at < rgb.size(); ++at) {
      const int ours = static_cast<unsigned char>(rgb[at]), theirs = static_cast<unsigned char>(reference[at]);
      const size_t pixel = at / 3;
      if (ours != theirs && mismatches++ < 5)
        ADD_FAILURE() << name << " at " << pixel % fixtureWidth << "," << pixel / fixtureWidth << " channel "
                      << at % 3 << ": " << ours << " against " << theirs;
    }
  }
}

TEST(JpegDecoder, TruncatedFileKeepsWhatItHas) {
  // The reference above would pass a decoder that drops a cut file; this would not: the file is
  // cut halfway through its scan, so the first of its three MCU rows is whole.
  const std::string whole = fixture("colour.rgb"), cut = fixture("truncated.rgb");
  ASSERT_EQ(whole.size(), cut.size());
  const size_t rowBytes = fixtureWidth * 3;
  EXPECT_TRUE(whole.compare(0, rowBytes * 8, cut, 0, rowBytes * 8) == 0) << "first rows decoded in full";
  const size_t lastRow = whole.size() - rowBytes;
  EXPECT_FALSE(whole.compare(lastRow, rowBytes, cut, lastRow, rowBytes) == 0) << "last row filled in";
}

TEST(JpegDecoder, RefusesWhatGivesLibjpegNoImage) {
  const RefusalCase cases[] = {
      {"nothing", "", DecodeStatus::malformed},
      {"start and end of image only", "\xFF\xD8\xFF\xD9", DecodeStatus::malformed},
      {"start of image, then text", "\xFF\xD8 this is no JPEG at all", DecodeStatus::malformed},
      {"tables and frame, cut before the scan", fixture("no_image.jpg"), DecodeStatus::malformed},
      // libjpeg fails in the middle: in jpeg_start_decompress, which reads a progressive file's
      // every scan, and in jpeg_finish_decompress, once every row is in the buffer.
      {"later progressive scan names no component", fixture("bad_later_scan.jpg"), DecodeStatus::malformed},
      {"a second scan after a baseline image", fixture("scan_after_last.jpg"), DecodeStatus::malformed},
  };
  expectRefusals(cases, decodeJpeg);
}

// The frame header (baseline or progressive) of the fixture `name` made to declare another size;
// its scans then run out early and the rest is filled in.
std::string withFrameSize(const std::string& name, uint16_t width, uint16_t height) {
  std::string bytes = fixture(name);
  size_t frame = bytes.find("\xFF\xC0");
  if (frame == std::string::npos) frame = bytes.find("\xFF\xC2");
  EXPECT_NE(frame, std::string::npos) << name;
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  return bytes;
}

struct GateCase {
  const char* what;
  std::string bytes;
  uint16_t width, height;
  DecodeStatus status;
};

void expectGateCases(const std::vector<GateCase>& cases) {
  for (const GateCase& c : cases) {
    StillPicture picture;
    const DecodeStatus status = decodeJpeg(viewOf(c.bytes), picture);
    EXPECT_EQ(status, c.status) << c.what;
    if (status != DecodeStatus::decoded || c.status != DecodeStatus::decoded) continue;
    EXPECT_EQ(picture.width, c.width) << c.what;
    EXPECT_EQ(picture.height, c.height) << c.what;
    EXPECT_EQ(picture.pixels.size(), (size_t{c.width} * 3 + 3) / 4 * 4 * c.height) << c.what;
  }
}

// The gate of 512 MiB holds 178 megapixels of bgr24: a 100-megapixel JPEG decodes at full scale.
TEST(JpegDecoder, SizeGate) {
  expectGateCases({
      {"300 MB", withFrameSize("colour.jpg", 10000, 10000), 10000, 10000, DecodeStatus::decoded},
      {"538.7 MB, just past the gate", withFrameSize("colour.jpg", 13400, 13400), 0, 0, DecodeStatus::tooLarge},
      {"65000 x 65000", withFrameSize("colour.jpg", 65000, 65000), 0, 0, DecodeStatus::tooLarge},
  });
}

// A progressive file keeps all its coefficients, 128 bytes a block, until the last scan is in:
// libjpeg's buffers and the pixels pass the picture's cost together.
TEST(JpegDecoder, ProgressiveCoefficientsWithinTheCost) {
  expectGateCases({
      // 3 bytes of coefficients a pixel: 300 MB.
      {"100 MP 4:2:0", withFrameSize("progressive_420.jpg", 10000, 10000), 10000, 10000, DecodeStatus::decoded},
      // 6 bytes a pixel beside 3 of pixels: 900 MB.
      {"100 MP 4:4:4", withFrameSize("progressive.jpg", 10000, 10000), 10000, 10000, DecodeStatus::decoded},
      // The pixel gate's largest square, 1.61 GB in all.
      {"179 MP 4:4:4", withFrameSize("progressive.jpg", 13377, 13377), 13377, 13377, DecodeStatus::decoded},
      // 8 bytes a pixel beside 3: 1.66 GB, and 1.69 GB a little larger.
      {"151 MP CMYK", withFrameSize("progressive_cmyk.jpg", 12300, 12300), 12300, 12300, DecodeStatus::decoded},
      {"154 MP CMYK", withFrameSize("progressive_cmyk.jpg", 12400, 12400), 0, 0, DecodeStatus::tooLarge},
  });
}

// Each scan is a pass over its blocks, so scans far beyond an encoder's, or scans that go over the
// largest picture far more often than an encoder's, are refused before libjpeg has gone through them.
TEST(JpegDecoder, ScansBeyondEncodersAreRefused) {
  expectGateCases({
      {"100 scans of one block", fixture("scans_100.jpg"), 8, 8, DecodeStatus::decoded},
      {"101 scans of one block", fixture("scans_101.jpg"), 0, 0, DecodeStatus::tooLarge},
      // 45 million blocks scanned, 20 passes over 12000 x 12000 grey.
      {"20 scans of 12000 x 12000", fixture("grey_12000_20_scans.jpg"), 0, 0, DecodeStatus::tooLarge},
  });
}

}  // namespace
