#pragma once
// The fields that name the program that wrote a file, one line each, as Exiv2's and ExifTool's tag
// tables drive their readers: the Exiv2 reader takes its Exif, IPTC and XMP fields from here, the XMP
// cutter keeps these XMP properties for it, the PNG reader takes these text chunk keywords, and the
// field reference (scanner/cli/fields.txt) lists each, which a test holds it to. A field is added by
// its line alone.
#include <cctype>
#include <cstddef>
#include <string_view>

#include "scanner/metadata/XmpNamespaces.h"
#include "scanner/text/Folded.h"

// Where a field is written.
enum class FieldPlace { exif, iptc, xmp, pngText };

struct ProgramFieldEntry {
  FieldPlace place;
  // Exiv2's key of the Exif tag or IPTC dataset; the XMP property's local name; the PNG keyword.
  std::string_view key;
  std::string_view xmpNamespace;  // the XMP property's namespace; empty elsewhere
  // How a piece of evidence names the field. A PNG text chunk is named by its type and its keyword
  // as the file spells it, so its line has none.
  std::string_view detail;
  // The words that list the field in the field reference, after the place's own name there
  // ("Exif", "XMP", "IPTC", "PNG").
  std::string_view listedAs;
  // A dataset that holds the program's version: IPTC keeps it apart from the program's name, and so
  // does the piece, whose detail gives it after a comma ("…, ProgramVersion 9.1").
  std::string_view versionKey = {}, versionDetail = {};
};

inline constexpr ProgramFieldEntry programFields[] = {
    {FieldPlace::exif, "Exif.Image.Software", {}, "Exif Software", "Software"},
    {FieldPlace::exif, "Exif.Image.ProcessingSoftware", {}, "Exif ProcessingSoftware", "ProcessingSoftware"},
    {FieldPlace::iptc, "Iptc.Application2.Program", {}, "IPTC OriginatingProgram", "OriginatingProgram with ProgramVersion",
     "Iptc.Application2.ProgramVersion", "ProgramVersion"},
    {FieldPlace::xmp, "CreatorTool", xmpNamespaces::xmp, "XMP CreatorTool", "CreatorTool"},
    {FieldPlace::xmp, "Software", xmpNamespaces::tiff, "XMP tiff:Software", "tiff:Software"},
    // Not among the properties of Adobe's Exif schema for XMP, but written, and read by ExifTool as XMP-exif Software.
    {FieldPlace::xmp, "Software", xmpNamespaces::exif, "XMP exif:Software", "exif:Software"},
    // Software is PNG's own keyword for it. ImageMagick carries a source file's Exif Software, XMP
    // tiff:Software and xmp:CreatorTool over as text chunks keyed by the field's name: the reference
    // counts them as "the like".
    {FieldPlace::pngText, "Software", {}, {}, "tEXt/zTXt/iTXt Software"},
    {FieldPlace::pngText, "exif:Software", {}, {}, "the like"},
    {FieldPlace::pngText, "tiff:Software", {}, {}, "the like"},
    {FieldPlace::pngText, "xmp:CreatorTool", {}, {}, "the like"},
};

// The table's line for a top-level XMP property, or null where it names no program.
inline const ProgramFieldEntry* xmpProgramField(std::string_view uri, std::string_view local) {
  for (const ProgramFieldEntry& field : programFields)
    if (field.place == FieldPlace::xmp && field.key == local && field.xmpNamespace == uri) return &field;
  return nullptr;
}

// PNG makes keywords case-sensitive, but writers differ (ImageMagick 6.7 wrote "software"), so they
// are compared with ASCII letters folded.
inline bool pngKeywordNamesProgram(std::string_view keyword) {
  for (const ProgramFieldEntry& field : programFields)
    if (field.place == FieldPlace::pngText && equalsFolded(keyword, field.key)) return true;
  return false;
}
