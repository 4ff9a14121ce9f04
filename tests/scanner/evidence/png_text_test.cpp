#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scanner/evidence/PngText.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string fixture(const std::string& name) { 
  return readFile(std::string(RETUSCAN_EVIDENCE_FIXTURES) + "/png/" + name);
}

PngTextEvidence read(const std::string& bytes) {
  return readPngText(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())));
}

std::string bigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return bigEndian(static_cast<uint32_t>(data.size())) + typed + bigEndian(static_cast<uint32_t>(crc));
}

// A 1 x 1 grey PNG with `chunks` between its header and its image data.
std::string png(const std::string& chunks) {
  const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\0\0\0\0", 5);
  const std::string imageData("\x78\x9c\x63\x68\x00\x00\x00\x82\x00\x81", 10);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunks + chunk("IDAT", imageData) +
         chunk("IEND", "");
}

struct Expected {
  const char* type;
  const char* text;
};

std::vector<std::string> describe(const PngTextEvidence& evidence) {
  std::vector<std::string> out;
  for (const PngProgramText& p : evidence.programs) out.push_back(p.chunkType + " " + p.keyword + "=" + p.text);
  return out;
}

}  // namespace

// What Debian's encoders write (make.py saved each file at the setting named here): the text chunks
// that name a program, in file order, as "TYPE KEYWORD=TEXT".
TEST(PngText, EncodersFilesGiveTheirProgramChunks) {
  struct Case {
    const char* file;
    const char* tool;  // and the setting that make.py used
    std::vector<std::string> programs;
    bool exif, xmp;
  };
  const Case cases[] = {
      {"pillow_plain.png", "Pillow 9.4, Image.save: no text of its own", {}, false, false},
      {"pillow_text.png",
       "Pillow 9.4, PngInfo add_text, add_text(zip), add_itxt(zip), add_itxt Comment",
       {"tEXt Software=\xc3\x89" "diteur 1.0", "zTXt Software=Pillow zTXt",
        "iTXt Software=Pillow iTXt \xc3\xbc\xe4\xb8\xad"},
       false, false},
      {"pngcrush.png", "pngcrush 1.8.13 -text b, -itxt b, -ztxt a, -zitxt a",
       {"tEXt Software=crush tEXt", "iTXt Software=crush iTXt", "zTXt Software=crush zTXt",
        "iTXt Software=crush compressed iTXt"},
       false, false},
      {"inkscape.png", "Inkscape 1.2.2, --export-type=png", {"tEXt Software=www.inkscape.org"}, false, false},
      {"optipng.png", "optipng 0.7.7 -o2 over Inkscape's file", {"tEXt Software=www.inkscape.org"}, false, false},
      {"imagemagick.png", "ImageMagick 6.9.11 convert from a JPEG with Exif and XMP fields",
       {"tEXt exif:Software=Camera Firmware 1.0", "tEXt tiff:Software=Tiff Software 3",
        "tEXt xmp:CreatorTool=Creator Tool 2"},
       true, false},
      {"graphicsmagick.png", "GraphicsMagick 1.3.40 convert from the same JPEG: Exif in eXIf only", {}, true,
       false},
      {"gimp.png", "GIMP 2.10.34 file-png-save-defaults: its name only in XMP and raw Exif", {}, false, true},
  };
  for (const Case& c : cases) {
    const PngTextEvidence evidence = read(fixture(c.file));
    SCOPED_TRACE(std::string(c.file) + ": " + c.tool);
    EXPECT_TRUE(evidence.isPng);
    EXPECT_TRUE(evidence.reachedEnd);
    EXPECT_TRUE(evidence.notes.empty()) << evidence.notes.front().what;
    EXPECT_EQ(describe(evidence), c.programs);
    EXPECT_EQ(evidence.exifOffset.has_value(), c.exif);
    EXPECT_EQ(evidence.xmpOffset.has_value(), c.xmp);
    for (const PngProgramText& p : evidence.programs) {
      EXPECT_TRUE(p.crcMatches);
      EXPECT_FALSE(p.cut);
      EXPECT_EQ(p.encoding, p.chunkType == "iTXt" ? PngTextEncoding::Utf8 : PngTextEncoding::Latin1);
    }
  }
}

// Each program chunk's offset is that of its length field; a keyword's Latin-1 bytes come out as UTF-8.
TEST(PngText, OffsetsAndLatin1) {
  const std::string comment = chunk("tEXt", std::string("Comment\0hello", 13));
  const std::string exif = chunk("eXIf", "MM\0*");
  const std::string latin1 = chunk("tEXt", std::string("Software\0Caf\xe9 \xff", 15));
  const std::string xmp = chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0<x/>", 27));
  const PngTextEvidence evidence = read(png(comment + exif + latin1 + xmp));
  const size_t first = 8 + 25;
  ASSERT_EQ(evidence.programs.size(), 1u);
  EXPECT_EQ(evidence.textChunks, 3u);
  EXPECT_EQ(*evidence.exifOffset, first + comment.size());
  EXPECT_EQ(evidence.programs[0].offset, first + comment.size() + exif.size());
  EXPECT_EQ(*evidence.xmpOffset, first + comment.size() + exif.size() + latin1.size());
  EXPECT_EQ(evidence.programs[0].text, "Caf\xc3\xa9 \xc3\xbf");
  EXPECT_EQ(evidence.programs[0].encoding, PngTextEncoding::Latin1);
}

// Only the keywords that name a program are given; Source names a device.
TEST(PngText, KeywordsThatNameAProgram) {
  EXPECT_TRUE(pngKeywordNamesProgram("Software"));
  EXPECT_TRUE(pngKeywordNamesProgram("exif:Software"));
  EXPECT_TRUE(pngKeywordNamesProgram("tiff:Software"));
  EXPECT_TRUE(pngKeywordNamesProgram("xmp:CreatorTool"));
  EXPECT_FALSE(pngKeywordNamesProgram("Source"));
  EXPECT_FALSE(pngKeywordNamesProgram("software"));
  EXPECT_FALSE(pngKeywordNamesProgram("Comment"));
}

TEST(PngText, NotAPng) {
  EXPECT_FALSE(read("GIF89a").isPng);
  EXPECT_FALSE(read("").isPng);
  EXPECT_FALSE(read(std::string("\x89PNG\r\n\x1a", 7)).isPng);
}
