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
