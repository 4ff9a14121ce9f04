#pragma once
// Whether a picture that Exif says a camera took still is what that camera wrote, from its header alone:
// a camera's own save leaves its frame the size that its Exif states and its tables a camera's, so a
// program's known tables or a frame of another size show a save after the camera's (after Kee,
// Johnson and Farid, "Digital Image Authentication from JPEG Headers", IEEE TIFS 2011). Tables that
// the IJG formula gives prove nothing: cameras and phones write them too. The thumbnail is not held
// against the picture: cameras pad a 4:3 thumbnail of a 3:2 picture.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/evidence/EncoderSignatures.h"
#include "scanner/evidence/ExifCamera.h"

// The picture's own size, as its container's header gives it, and how a row names that header.
struct PictureSize {
  uint32_t width = 0, height = 0;
  std::string_view source = "the frame";  // "the frame", "the picture (IHDR)"...
};

// What contradicts the camera's claim ("camera claim contradicted: the frame is 150 x 91, Exif says
// 3504 x 2336"), or nothing where the claim holds or cannot be checked. `known` is what the signature
// table names for the tables in use (a JPEG's; none for other kinds); the caller asks only where Exif
// names a camera.
std::optional<std::string> cameraClaimContradiction(const ExifCamera& camera, const std::optional<PictureSize>& picture,
                                                    const std::vector<EncoderName>& known);
