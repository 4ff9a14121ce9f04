/*
 * Sorts a program's name into a role in two ways: by the longest table prefix that starts it, and,
 * for firmware, by its shape beside the camera's make and model. Both ways strip padding first and
 * compare without regard to case. The firmware test asks the table before it looks at shapes, so a
 * listed program is never taken for firmware. The only lasting state is the table, which is built
 * on first use and never changed after.
 */
#include "scanner/evidence/ProgramRoles.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast matters: std::tolower is undefined for a negative value other than EOF, which a byte
// above 0x7F gives where char is signed.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool startsFolded(std::string_view text, std::string_view prefix) {
  // The size test must come first, as std::equal walks the whole prefix and would read past the
  // end of a shorter text.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return folded(a) == folded(b); });
}

bool containsFolded(std::string_view text, std::string_view part) {
  // An empty part would otherwise match at the first place of a text that is not empty, since an
  // empty prefix starts everything.
  if (part.empty()) return false;
  // The bound is a sum because text.size() - part.size() would wrap round to a huge number where
  // the part is the longer.
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (startsFolded(text.substr(at), part)) return true;
  return false;
}

// Plain range tests, so the locale has no say and a byte outside ASCII is simply not a digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// "1.00", "558-78", "2.1", "1.01a": digits, joined by dots, dashes or underscores, maybe a letter after.
bool isVersionNumber(std::string_view text) {
  if (text.empty() || !isDigit(text.front())) return false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == text.size()) return true;
    // A separator counts only with a digit right after it, so "1..0" and "1.0." are refused, and
    // the next round starts on a digit.
    if ((text[i] == '.' || text[i] == '-' || text[i] == '_') && i + 1 < text.size() && isDigit(text[i + 1])) {
      ++i;
      continue;
    }
    // One letter may end the number: "1.01a" stops here with i at 4 of 5 and passes, while
    // "1.01ab" fails.
    return i + 1 == text.size() && std::isalpha(static_cast<unsigned char>(text[i]));
  }
  return true;
}

// "Ver.1.00", "Ver1.00", "v1.01", "Version 2.0", "Firmware 1.1", or the bare number.
bool isVersion(std::string_view text) {
  // A prefix whose rest is no number does not end the search: "Ver.1.00" passes by "ver.", leaving
  // "1.00", though "ver" would leave ".1.00".
  for (std::string_view prefix : {"firmware", "version", "ver.", "ver", "fw", "v"}) {
    if (!startsFolded(text, prefix)) continue;
    std::string_view rest = text.substr(prefix.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (isVersionNumber(rest)) return true;
  }
  return isVersionNumber(text);
}

// The last word, where a make or model stands before the firmware's version.
std::string_view lastWord(std::string_view text) {
  // A text ending in a space would give an empty word; isFirmware strips the padding before it
  // asks.
  const size_t space = text.find_last_of(' ');
  return space == std::string_view::npos ? text : text.substr(space + 1);
}

// An Android build number as source.android.com's "Codenames, tags, and build numbers" gives them:
// "QP1A.190711.020" (since Oreo) or "MMB29M", "NRD90M" (before it).
bool isPhoneBuild(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isUpper(text[i])) ++i;
  // One to four capitals, then a digit. The test for the end comes before text[i] is read, so a
  // text of capitals alone is refused.
  if (i < 1 || i > 4 || i == text.size() || !isDigit(text[i])) return false;
  const size_t head = text.find('.');
  if (head == std::string_view::npos) {
    // The older form has no dot and must end in a capital: "MMB29M" passes with six characters,
    // "DSC10" fails on its last.
    return text.size() >= 5 && text.size() <= 7 &&
           std::all_of(text.begin(), text.end(), [](char c) { return isUpper(c) || isDigit(c); }) && isUpper(text.back());
  }
  const std::string_view date = text.substr(head + 1);
  // "QP1A.190711.020" has its first dot at 4 and leaves "190711.020", ten characters with a dot at
  // 6. The size is checked before date[6] and the ranges are touched.
  return head == 4 && date.size() == 10 && date[6] == '.' &&
         std::all_of(date.begin(), date.begin() + 6, isDigit) && std::all_of(date.begin() + 7, date.end(), isDigit);
}

}  // namespace

const char* roleName(ProgramRole role) {
  switch (role) {
    case ProgramRole::device: return "device";
    case ProgramRole::editor: return "editor";
    case ProgramRole::encoder: return "encoder";
    case ProgramRole::metadataWriter: return "metadata-writer";
    case ProgramRole::unknown: break;
  }
  // Reached by unknown, and by a value outside the enumeration too.
  return "unknown";
}

// Entries may stand in any order, since knownProgram weighs prefix lengths. The table is static
// and constant, so pointers to its entries stay good until the program ends.
const std::vector<KnownProgram>& knownPrograms() {
  using R = ProgramRole;
  using T = TablesWritten;
  // Each program as the files name it; the provenance is the first file seen to name it so.
  static const std::vector<KnownProgram> table = {
      {"Adobe Photoshop Lightroom", R::editor, T::unknown,
       "darkslide 6.0.0-2: /usr/share/doc/darkslide/examples/_assets/landscape.jpg (XMP history)"},
      {"Adobe Photoshop", R::editor, T::own,
       "kytos-sphinx-theme-common 0.0.1+dfsg-2: /usr/share/kytos_sphinx_theme/kytos/static/kytos/images/partner-CERN.jpg "
       "(XMP CreatorTool; its tables in encoder_signatures.tsv)"},
      {"Adobe ImageReady", R::editor, T::unknown, "kodi-pvr-njoy 20.3.0+ds1-1: /usr/share/kodi/addons/pvr.njoy/icon.png"},
      {"GIMP", R::editor, T::ijg,
       "libgdata-tests 0.18.1-2: /usr/libexec/installed-tests/libgdata/photo.jpg (Exif Software GIMP 2.6.6, IJG quality 97)"},
      {"The GIMP", R::editor, T::ijg,
       "gimp-help-en 2.10.34-2: /usr/share/gimp/2.0/help/en/images/filters/examples/enhance-red-eye-after.jpg (JPEG comment)"},
      {"Shotwell", R::editor, T::ijg,
       "variety 0.8.10-1: /usr/share/variety/media/wallpaper-kde.jpg (Exif Software Shotwell 0.12.3, IJG quality 90)"},
      {"www.inkscape.org", R::editor, T::unknown,
       "python3-pdbfixer 1.8.1-2: /usr/lib/python3/dist-packages/pdbfixer/images/logo_small.png"},
      {"paint.net", R::editor, T::unknown,
       "puzzle-jigsaw 1.0.2+git20201007.527c529+dfsg-4+b1: /usr/share/puzzle-jigsaw/samples/cat-animal-cat-portrait-mackerel.jpg"},
      {"darktable", R::editor, T::unknown, "lxqt-themes 1.2.0-1: /usr/share/lxqt/wallpapers/after-the-rain.jpg"},
      {"digiKam", R::editor, T::unknown, "lxqt-themes 1.2.0-1: /usr/share/lxqt/wallpapers/fog.jpg"},
      {"Capture NX", R::editor, T::unknown,
       "libjs-jquery-backstretch 2.1.17-4: /usr/share/doc/libjs-jquery-backstretch/examples/sample1_1920.jpg"},
      {"Bibble", R::editor, T::unknown, "kphotoalbum 5.9.1-1: /usr/share/kphotoalbum/demo/anne_helene.jpg"},
      {"ACD Systems Digital Imaging", R::editor, T::unknown,
       "krank 0.7+dfsg2-4: /usr/share/games/krank/levels/unera-backgrounds/bonus-01.jpg"},
      {"gThumb", R::editor, T::unknown, "fotoxx-common 20.08-2: /usr/share/fotoxx/icons/fotoxx.png"},
      {"nomacs", R::editor, T::unknown, "lxqt-themes 1.2.0-1: /usr/share/lxqt/wallpapers/Valendas.png"},
      {"gnome-screenshot", R::encoder, T::unknown, "darkfire-gtk-theme 0-4: /usr/share/themes/DarkFire/metacity-1/thumbnail.png"},
      {"Shutter", R::encoder, T::unknown,
       "deepin-album 5.9.1+dfsg-1: /usr/share/deepin-manual/manual-assets/application/deepin-album/album/common/create.png"},
      {"GIMP PNM Filter", R::encoder, T::unknown,
       "openshot-qt 2.6.1+dfsg1-3: /usr/lib/python3/dist-packages/openshot_qt/transitions/extra/blinds_in_to_out.jpg"},
      {"gif2apng", R::encoder, T::unknown,
       "gimp-help-en 2.10.34-2: /usr/share/gimp/2.0/help/en/images/filters/examples/render/Spiograph_Animation.png"},
      {"ImageMagick", R::encoder, T::ijg,
       "kytos-sphinx-theme-common 0.0.1+dfsg-2: /usr/share/kytos_sphinx_theme/kytos/static/favicon-16x16.png (PNG tEXt); "
       "its JPEG tables: a file made here with `convert -quality 85` (imagemagick)"},
      {"GraphicsMagick", R::encoder, T::ijg, "its JPEG tables: a file made here with `gm convert -quality 70` (graphicsmagick)"},
      {"jpegtran", R::encoder, T::ijg, "a file made here with `jpegtran -rotate 90` (libjpeg-turbo-progs): its tables transposed"},
      {"IJG libjpeg", R::encoder, T::ijg, "a file made here with `cjpeg -quality 75` (libjpeg-turbo-progs)"},
      {"Pillow", R::encoder, T::ijg,
       "files made here with python3-pil: libjpeg's tables at a number, its presets' in encoder_signatures.tsv"},
      {"ffmpeg", R::encoder, T::own, "files made here with ffmpeg (encoder_signatures.tsv)"},
      {"Opanda PowerExif", R::metadataWriter, T::unknown,
       "golang-github-rwcarlsen-goexif-dev 0.0~git20190401.9e8deec-2: "
       "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg"},
  };
  return table;
}

// "GIMP PNM Filter" matches prefixes of 4 and 15 characters; the longer wins and makes it an
// encoder, not an editor. The match is at the start only, which is why "The GIMP" has an entry of
// its own.
const KnownProgram* knownProgram(std::string_view name) {
  name = withoutPadding(name);
  const KnownProgram* best = nullptr;
  for (const KnownProgram& program : knownPrograms())
    if (startsFolded(name, program.namePrefix) && (!best || program.namePrefix.size() > best->namePrefix.size()))
      best = &program;
  return best;
}

// A fixed text, not gathered from the table: a new entry marked ijg does not appear here by
// itself.
const char* ijgFamilyText() { return "cjpeg, ImageMagick, GraphicsMagick, Pillow, libvips, GIMP"; }

bool isFirmware(std::string_view software, std::string_view make, std::string_view model) {
  software = withoutPadding(software);
  make = withoutPadding(make);
  model = withoutPadding(model);
  // Without a make or model there is no camera for the software to belong to, so even a bare
  // version is refused.
  if (software.empty() || (make.empty() && model.empty()) || knownProgram(software)) return false;
  // These shapes are enough alone; the make and model need not appear in them.
  if (isVersion(software) || isPhoneBuild(software)) return true;
  // A model of one or two characters could turn up in a text by chance, so it is not looked for.
  if (model.size() >= 3 && containsFolded(software, model)) return true;
  const std::string_view makeWord = make.substr(0, make.find(' '));
  // Unlike the model, the make's first word needs a version at the end: make "ACME CAMERA" accepts
  // "Acme body 1.1", but not "Acme Viewer".
  return makeWord.size() >= 3 && containsFolded(software, makeWord) && isVersion(lastWord(software));
}

// The result is a view into the caller's bytes and lives no longer than they do. Padding inside
// the text stays, and a text of padding alone comes back empty.
std::string_view withoutPadding(std::string_view text) {
  const auto padding = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
  while (!text.empty() && padding(text.front())) text.remove_prefix(1);
  while (!text.empty() && padding(text.back())) text.remove_suffix(1);
  return text;
}
