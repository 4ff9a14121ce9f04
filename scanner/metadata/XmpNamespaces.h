#pragma once
// The XMP namespaces whose properties the scanner reads, for the XMP cutter and the Exiv2 reader alike.
#include <string_view>

namespace xmpNamespaces {
inline constexpr std::string_view rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view mm = "http://ns.adobe.com/xap/1.0/mm/";  // the editing history
inline constexpr std::string_view note = "http://ns.adobe.com/xmp/note/";  // HasExtendedXMP
inline constexpr std::string_view xmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view tiff = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view exif = "http://ns.adobe.com/exif/1.0/";
}  // namespace xmpNamespaces

// The XMP basic schema's dates (Adobe, XMP Specification Part 2, 1.2.2; ExifTool's XMP-xmp ModifyDate,
// MetadataDate and CreateDate, Exiv2's Xmp.xmp.*), in the order that dates the packet's last save: when
// the resource was last modified, else when its metadata was, else when it was made. The cutter
// keeps them beside the fields that name a program.
inline constexpr std::string_view xmpDates[] = {"ModifyDate", "MetadataDate", "CreateDate"};
