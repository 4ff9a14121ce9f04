#pragma once
// What a file's Exif says of the camera that took it and of when it was last written: the text tags
// of its first IFD (Make, Model, Software, DateTime), as the camera or the program wrote them (bytes
// that are not UTF-8 read as Latin-1), and the picture's size and orientation as the Exif claims
// them, to be held against the frame. Where the block is a TIFF file's own, its first IFD also
// describes the file's first picture, whose size is read too.
// Exiv2 gives the program fields; these are read here too because the firmware test needs the
// camera's own words beside them, padding included.
#include <cstdint>
#include <optional>
#include <string>

#include "values/ByteReader.h"

struct ExifCamera {
  std::string make, model, software;  // padding kept, trailing NULs not
  std::string dateTime;               // "YYYY:MM:DD HH:MM:SS" as written, empty where absent
  std::optional<uint16_t> orientation;                   // IFD0 0x0112, 1 to 8 as written
  std::optional<uint32_t> pixelWidth, pixelHeight;       // Exif IFD 0xA002 and 0xA003
  std::optional<uint32_t> imageWidth, imageHeight;       // IFD0 0x0100 and 0x0101
  // IFD0's picture is not the main one: NewSubfileType (0x00FE) marks it reduced, or SubIFDs (0x014A)
  // hold others, as raw files lay out a preview before the sensor's data.
  bool firstIsPreview = false;
};

// The tags of a TIFF block ("II*\0" or "MM\0*" and what follows, as an Exif segment holds it after
// "Exif\0\0"); empty fields for whatever cannot be read.
ExifCamera readExifCamera(ByteReader tiff);
