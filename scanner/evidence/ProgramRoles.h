#pragma once
// What a named program is: a camera's or phone's firmware, an editor, an encoder library or converter,
// a metadata writer (a tagger that leaves the pixels alone), or not known. Programs are known by the
// start of their names in a table whose every entry names a file that shows it; firmware is known by
// its shape beside the camera's own Exif Make and Model.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ProgramRole { device, editor, encoder, metadataWriter, unknown };
const char* roleName(ProgramRole role);  // "device", "editor", "encoder", "metadata-writer", "unknown"

// The table's entries write JPEG tables of their own, those of libjpeg's quality formula, or none known.
enum class TablesWritten { unknown, ijg, own };

struct KnownProgram {
  std::string_view namePrefix;  // compared without regard to case
  ProgramRole role;
  TablesWritten tables;
  std::string_view provenance;  // a file made here with a named Debian program, or a file in a named Debian package
};

const std::vector<KnownProgram>& knownPrograms();

// The table's entry whose prefix starts `name` (the longest, where several do); null where none does.
const KnownProgram* knownProgram(std::string_view name);

// The programs that write libjpeg's own tables, for a row to say who may have written IJG tables.
const char* ijgFamilyText();  // "cjpeg, ImageMagick, GraphicsMagick, Pillow, libvips, GIMP"

// Whether an Exif Software value is the firmware of the camera that Exif Make and Model name: a bare
// version ("Ver.1.00", "5.1", "v558-78"), the model inside it ("DiMAGE Z5 v1.01"), the make beside a
// version ("Digital Camera FinePix F50fd Ver1.00"), or a phone's build number ("QP1A.190711.020").
// Never for a program the table knows.
bool isFirmware(std::string_view software, std::string_view make, std::string_view model);

// `text` without the spaces, tabs, line ends and NULs that pad it on either side.
std::string_view withoutPadding(std::string_view text);
