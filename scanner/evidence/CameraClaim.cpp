#include "scanner/evidence/CameraClaim.h"

#include "scanner/Limits.h"

namespace {

constexpr const char* contradicted = "camera claim contradicted: ";

std::string size(uint32_t width, uint32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

std::optional<std::string> cameraClaimContradiction(const ExifCamera& camera, const std::optional<PictureSize>& picture,
                                                    const std::vector<EncoderName>& known) {
  if (!known.empty()) {
    std::string names;
    for (size_t i = 0; i < known.size() && i < Limits::claimProgramsShown; ++i)
      names += (i == 0 ? "" : " or ") + std::string(known[i].program) + "'s " + std::string(known[i].setting);
    if (known.size() > Limits::claimProgramsShown) names += " or " + std::to_string(known.size() - Limits::claimProgramsShown) + " more";
    return contradicted + std::string("the tables are ") + names;
  }
  // A size of 0 is a camera's or a tagger's way of not saying; only a stated size can disagree.
  if (!picture || !camera.pixelWidth || !camera.pixelHeight || *camera.pixelWidth == 0 || *camera.pixelHeight == 0)
    return std::nullopt;
  const uint32_t width = picture->width, height = picture->height;
  if (width == *camera.pixelWidth && height == *camera.pixelHeight) return std::nullopt;
  // Orientations 5 to 8 turn the picture a quarter: a camera may state the size of the turned picture.
  const bool turned = camera.orientation && *camera.orientation >= 5 && *camera.orientation <= 8;
  if (turned && width == *camera.pixelHeight && height == *camera.pixelWidth) return std::nullopt;
  return contradicted + std::string(picture->source) + " is " + size(width, height) + ", Exif says " +
         size(*camera.pixelWidth, *camera.pixelHeight) + (turned ? " (turned by its Orientation either way)" : "");
}
