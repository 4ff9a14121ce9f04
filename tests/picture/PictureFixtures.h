// What the picture tests share: the fixture files, byte views of them, and decoded pixels in the
// order ImageMagick's `rgb:-` writes, so that a reference recorded beside a fixture compares as it is.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <variant>

#include "picture/Averaging.h"
#include "picture/Decoders.h"

// The whole file; a file that cannot be opened fails the test that wanted it.
inline std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path << " cannot be opened";
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// `pathUnderFixtures` as "bmp/bits1.bmp": each format keeps its fixtures in its own folder.
inline std::string readFixture(const std::string& pathUnderFixtures) {
  return readFile(std::string(RETUSCAN_PICTURE_FIXTURES) + "/" + pathUnderFixtures);
}

inline BytesRef viewOf(const std::string& bytes) {
  return BytesRef(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// What a test of still pictures expects a decode to have given; anything else fails the test.
inline const StillPicture& stillOf(const DecodedPicture& picture) {
  static const StillPicture nothing;
  const StillPicture* still = std::get_if<StillPicture>(&picture);
  if (!still) ADD_FAILURE() << "no still picture but alternative " << picture.index();
  return still ? *still : nothing;
}

// Through recognition, as a dropped file goes; an empty fixture would only test the refusal of
// nothing, so it fails too. A picture that is not still fails the test.
inline DecodeStatus decodeFixture(const std::string& pathUnderFixtures, StillPicture& picture) {
  const std::string bytes = readFixture(pathUnderFixtures);
  EXPECT_FALSE(bytes.empty()) << pathUnderFixtures << " is empty";
  DecodedPicture decoded;
  const DecodeStatus status = decodePicture(viewOf(bytes), false, decoded);
  if (status != DecodeStatus::decoded) return status;
  if (auto* still = std::get_if<StillPicture>(&decoded))
    picture = std::move(*still);
  else
    ADD_FAILURE() << pathUnderFixtures << " gives no still picture";
  return status;
}

// Rows top first, red, green, blue, no padding; palette layouts through their palette. A layout
// that holds no plain colours (bgra32) fails the test.
inline std::string rgbOf(const PixelView& view) {
  std::string rgb;
  if (view.layout != PixelLayout::bgr24 && view.layout != PixelLayout::indexed8 &&
      view.layout != PixelLayout::mono1) {
    ADD_FAILURE() << "no red-green-blue reading of layout " << static_cast<int>(view.layout);
    return rgb;
  }
  for (int32_t y = 0; y < view.height; ++y) {
    const unsigned char* row = view.pixels + static_cast<size_t>(y) * view.stride;
    for (int32_t x = 0; x < view.width; ++x) {
      if (view.layout == PixelLayout::bgr24) {
        const unsigned char* bgr = row + 3 * x;
        rgb += {static_cast<char>(bgr[2]), static_cast<char>(bgr[1]), static_cast<char>(bgr[0])};
        continue;
      }
      const int index = view.layout == PixelLayout::mono1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
      const PaletteEntry& entry = view.palette[index];
      rgb += {static_cast<char>(entry.red), static_cast<char>(entry.green), static_cast<char>(entry.blue)};
    }
  }
  return rgb;
}

inline std::string rgbOf(const StillPicture& picture) { return rgbOf(picture.view()); }

// Rows top first, red, green, blue, alpha, as ImageMagick's `rgba:-` writes; for bgra32 alone.
inline std::string rgbaOf(const PixelView& view) {
  std::string rgba;
  if (view.layout != PixelLayout::bgra32) {
    ADD_FAILURE() << "no alpha in layout " << static_cast<int>(view.layout);
    return rgba;
  }
  for (int32_t y = 0; y < view.height; ++y) {
    const unsigned char* bgra = view.pixels + static_cast<size_t>(y) * view.stride;
    for (int32_t x = 0; x < view.width; ++x, bgra += 4)
      rgba += {static_cast<char>(bgra[2]), static_cast<char>(bgra[1]), static_cast<char>(bgra[0]),
               static_cast<char>(bgra[3])};
  }
  return rgba;
}

// A row of a table of refusals: bytes made in the test or read from a fixture.
struct RefusalCase {
  const char* what;
  std::string bytes;
  DecodeStatus status;
};

// A width that no decoder writes: a refused picture must still hold it, and no pixels.
constexpr int32_t untouchedWidth = -7;

// A refused picture holds what it held before: the untouched width, and no pixels.
inline void markUntouched(StillPicture& picture) { picture.width = untouchedWidth; }
inline void markUntouched(DecodedPicture& picture) { markUntouched(picture.emplace<StillPicture>()); }
inline void expectUntouched(const StillPicture& picture, const std::string& what) {
  EXPECT_EQ(picture.width, untouchedWidth) << what << ": the picture was changed";
  EXPECT_TRUE(picture.pixels.empty()) << what;
}
inline void expectUntouched(const DecodedPicture& picture, const std::string& what) {
  ASSERT_TRUE(std::holds_alternative<StillPicture>(picture)) << what << ": the picture was changed";
  expectUntouched(std::get<StillPicture>(picture), what);
}

// `decode(picture)` must answer `status` and leave the picture, a StillPicture or a whole
// DecodedPicture, as it was.
template <typename Picture = StillPicture, typename Decode>
void expectRefusal(const std::string& what, DecodeStatus status, Decode decode) {
  Picture picture;
  markUntouched(picture);
  EXPECT_EQ(decode(picture), status) << what;
  expectUntouched(picture, what);
}

// Every row refused as it says by `decode(BytesRef, Picture&)`.
template <typename Picture = StillPicture, size_t rows, typename Decode>
void expectRefusals(const RefusalCase (&cases)[rows], Decode decode) {
  for (const RefusalCase& c : cases)
    expectRefusal<Picture>(c.what, c.status, [&](Picture& picture) { return decode(viewOf(c.bytes), picture); });
}

// A row of a table of fixtures that decodePicture refuses.
struct FixtureRefusal {
  const char* file;
  DecodeStatus status;
};

template <size_t rows>
void expectFixtureRefusals(const std::string& folder, const FixtureRefusal (&cases)[rows]) {
  for (const FixtureRefusal& c : cases)
    expectRefusal(c.file, c.status, [&](StillPicture& picture) { return decodeFixture(folder + c.file, picture); });
}

// The background that the animation tests start the canvas with; no fixture draws in it.
constexpr Rgb canvasBackground{1, 2, 3};

// The colours that the gif/ fixtures draw with (fixtures/gif/make.py), one letter each.
inline char letterOf(const Rgb& colour) {
  return colour == canvasBackground      ? '.'
         : colour == Rgb{255, 0, 0}     ? 'R'
         : colour == Rgb{0, 160, 0}     ? 'G'
         : colour == Rgb{0, 0, 255}     ? 'B'
         : colour == Rgb{255, 255, 255} ? 'W'
         : colour == Rgb{0, 0, 0}       ? 'K'
                                        : '?';
}

// A letter a pixel, rows split by '/': a small expected picture then reads as text in the test
// table and in a failure.
inline std::string lettersOf(const PixelView& view) {
  const std::string rgb = rgbOf(view);
  std::string letters;
  for (size_t at = 0; at + 3 <= rgb.size(); at += 3) {
    if (at && at / 3 % static_cast<size_t>(view.width) == 0) letters += '/';
    letters += letterOf(Rgb{static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]),
                            static_cast<uint8_t>(rgb[at + 2])});
  }
  return letters;
}

inline std::string lettersOf(const StillPicture& picture) { return lettersOf(picture.view()); }
