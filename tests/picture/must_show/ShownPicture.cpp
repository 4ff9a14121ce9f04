#include "ShownPicture.h"

#include <variant>

#include "picture/Decoders.h"
#include "picture/Recognition.h"

namespace {

// Enough steps to pass the first image and come back to it in a GIF of up to three images.
constexpr int stepsPlayed = 4;

// The canvas's background at the start; what the frames draw is the GIF tests' to look at.
constexpr Rgb startBackground{1, 2, 3};

// Whether the animation starts, and how its first steps go.
std::string stepsOf(GifAnimation& animation) {
  if (!animation.start(startBackground)) return "no start";
  std::string steps;
  for (int step = 0; step < stepsPlayed; ++step) {
    const GifFrame frame = animation.step();
    if (step) steps += ',';
    steps += frame.imageDrawn ? std::to_string(frame.milliseconds) : "none";
  }
  return steps;
}

}  // namespace

DecodeStatus showPicture(BytesRef bytes, bool animate, ShownPicture& shown) {
  DecodedPicture picture;
  const DecodeStatus status = decodePicture(bytes, animate, picture);
  if (status != DecodeStatus::decoded) return status;
  ShownPicture result;
  if (const auto* still = std::get_if<StillPicture>(&picture)) {
    result = {"still", pictureKindName(still->kind), still->width, still->height};
  } else if (const auto* icon = std::get_if<IconImage>(&picture)) {
    result = {"icon", pictureKindName(icon->kind), icon->width, icon->height};
  } else {
    GifAnimation& animation = *std::get<PlayingGif>(picture).animation;
    result = {"animation", pictureKindName(PictureKind::gif), animation.width(), animation.height(),
              stepsOf(animation)};
  }
  shown = result;
  return status;
}
