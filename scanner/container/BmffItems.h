#pragma once
// The Exif and XMP of a HEIF picture (HEIC, AVIF and their sequences: what phones and cameras write),
// read from the file's own item boxes rather than by Exiv2 0.27's BMFF reader, which recurses into every
// box with a copy of the rest of the file a level, and which misreads version 1 item locations (the
// kind ExifTool and libheif write), finding nothing where the items are.
//
// Sources: ISO/IEC 14496-12 (ISO base media file format) for the boxes, 'ftyp', 'meta', 'iinf',
// 'infe' and 'iloc'; ISO/IEC 23008-12 (HEIF) for the brands and the Exif item, whose data begins with
// the offset of its TIFF header; the AV1 Image File Format (AVIF) for AVIF's brands.
//
// Only the file's own 'meta' box and its children are entered, never deeper: no box that nests is
// followed, so a file of boxes nested however deep costs one pass over its top level. Every count
// is checked against the bytes that could hold it before anything is kept for it.
#include <cstdint>
#include <string>
#include <string_view>

// Whether the file begins with an 'ftyp' box whose major or compatible brands are of the HEIF
// family: mif1, heic, avif and the like.
bool isHeif(std::string_view file);

struct HeifMetadata {
  std::string exif;  // the first Exif item's TIFF structure, from its header on; empty where none
  std::string xmp;   // the first XMP item ('mime', application/rdf+xml) as it is stored; empty where none
};

// The Exif and XMP items of a HEIF held whole in `file`; false, with why in `reason`, where its
// boxes cannot be followed to them.
bool heifMetadataOf(std::string_view file, HeifMetadata& metadata, std::string& reason);
