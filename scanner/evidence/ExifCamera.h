#pragma once
// What a file's Exif says of the camera that took it and of when it was last written: the text tags
// of its first IFD (Make, Model, Software, DateTime), raw, as the camera or the program wrote them.
// Exiv2 gives the program fields; these are read here too because the firmware test needs the
// camera's own words beside them, padding included.
#include <string>

#include "values/ByteReader.h"

struct ExifCamera {
  std::string make, model, software;  // raw: padding and trailing NULs kept
  std::string dateTime;               // "YYYY:MM:DD HH:MM:SS" as written, empty where absent
};

// The tags of a TIFF block ("II*\0" or "MM\0*" and what follows, as an Exif segment holds it after
// "Exif\0\0"); empty fields for whatever cannot be read.
ExifCamera readExifCamera(ByteReader tiff);
