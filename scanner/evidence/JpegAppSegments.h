#pragma once
// The application segments that name or describe the program that wrote a JPEG: which one a segment
// is by its signature, Photoshop's image resources and Save for Web's "Ducky" record.
#include <optional>
#include <string>

#include "scanner/evidence/JpegStructure.h"
#include "values/ByteReader.h"

// Which known segment an APPn segment's body (after its length) is, by the signature it begins with.
std::optional<JpegAppSegment> appSegmentKind(uint8_t marker, ByteReader body);

// The 8BIM resources of an APP13 "Photoshop 3.0" body, added to `resources`; false, with `problem`
// set, when a resource could not be read (those before it are kept).
bool readPhotoshopResources(ByteReader body, PhotoshopResources& resources, std::string& problem);

// The quality record of an APP12 "Ducky" body; nothing, with `problem` set when the records could
// not be read, when it holds none.
std::optional<uint32_t> readDuckyQuality(ByteReader body, std::string& problem);
