#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scanner/evidence/PngText.h"
#include "scanner/Limits.h"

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

// Each program chunk's offset is that of its length field; a keyword's Latin-1 bytes come out as UTF-8;
// the first eXIf chunk's data and IHDR's size are given.
TEST(PngText, OffsetsAndLatin1) {
  const std::string comment = chunk("tEXt", std::string("Comment\0hello", 13));
  const std::string exif = chunk("eXIf", std::string("MM\0*", 4));
  const std::string latin1 = chunk("tEXt", std::string("Software\0Caf\xe9 \xff", 15));
  const std::string xmp = chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0<x/>", 27));
  const std::string secondExif = chunk("eXIf", std::string("II*\0", 4));
  const std::string file = png(comment + exif + latin1 + xmp + secondExif);  // which `exif` points into
  const PngTextEvidence evidence = read(file);
  EXPECT_EQ(evidence.exif, std::string_view("MM\0*", 4));
  EXPECT_EQ(evidence.width, 1u);
  EXPECT_EQ(evidence.height, 1u);
  const size_t first = 8 + 25;
  ASSERT_EQ(evidence.programs.size(), 1u);
  EXPECT_EQ(evidence.textChunks, 3u);
  EXPECT_EQ(*evidence.exifOffset, first + comment.size());
  EXPECT_EQ(evidence.programs[0].offset, first + comment.size() + exif.size());
  EXPECT_EQ(*evidence.xmpOffset, first + comment.size() + exif.size() + latin1.size());
  EXPECT_EQ(evidence.programs[0].text, "Caf\xc3\xa9 \xc3\xbf");
  EXPECT_EQ(evidence.programs[0].encoding, PngTextEncoding::Latin1);
}

// Only the keywords that name a program are given, in any case; Source names a device.
TEST(PngText, KeywordsThatNameAProgram) {
  EXPECT_TRUE(pngKeywordNamesProgram("Software"));
  EXPECT_TRUE(pngKeywordNamesProgram("exif:Software"));
  EXPECT_TRUE(pngKeywordNamesProgram("tiff:Software"));
  EXPECT_TRUE(pngKeywordNamesProgram("xmp:CreatorTool"));
  EXPECT_FALSE(pngKeywordNamesProgram("Source"));
  EXPECT_TRUE(pngKeywordNamesProgram("software"));  // as ImageMagick 6.7 wrote it (kytos-sphinx-theme-common's favicons)
  EXPECT_FALSE(pngKeywordNamesProgram("Comment"));
}

TEST(PngText, NotAPng) {
  EXPECT_FALSE(read("GIF89a").isPng);
  EXPECT_FALSE(read("").isPng);
  EXPECT_FALSE(read(std::string("\x89PNG\r\n\x1a", 7)).isPng);
}

namespace {

bool hasNote(const PngTextEvidence& evidence, const std::string& part) {
  for (const PngTextNote& note : evidence.notes) {
    if (note.what.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// The broken files that make.py writes: what could be read is given, and a note says what could not.
TEST(PngText, BrokenFilesGiveWhatCouldBeRead) {
  struct Case {
    const char* file;
    std::vector<std::string> programs;
    const char* note;
    bool reachedEnd;
  };
  const Case cases[] = {
      {"length_past_end.png", {"tEXt Software=Broken Writer 1"}, "runs past the end", false},
      {"keyword_without_zero.png", {"tEXt Software=Broken Writer 1"}, "keyword without its zero byte", true},
      {"ztxt_broken.png", {"zTXt Software=Half Inflated", "zTXt Software="}, "does not inflate", true},
      {"itxt_cut_fields.png", {"iTXt Software="}, "ends inside its language tag", true},
      {"no_end.png", {"tEXt Software=Broken Writer 1"}, "ends before IEND", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const PngTextEvidence evidence = read(fixture(c.file));
    EXPECT_EQ(describe(evidence), c.programs);
    EXPECT_TRUE(hasNote(evidence, c.note));
    EXPECT_EQ(evidence.reachedEnd, c.reachedEnd);
  }
}

TEST(PngText, BrokenCompressedTextIsMarked) {
  const PngTextEvidence evidence = read(fixture("ztxt_broken.png"));
  ASSERT_EQ(evidence.programs.size(), 2u);
  // The stream cut in half yields its start (the inflater gives what it could); the unknown method
  // yields nothing.
  EXPECT_TRUE(evidence.programs[0].textUnreadable);
  EXPECT_TRUE(evidence.programs[1].textUnreadable);
  EXPECT_TRUE(hasNote(evidence, "unknown compression method 7"));
}

// A bad CRC leaves the text given, marked: the length still frames the chunk, and its bytes are what
// the file says, damaged or changed after it was written; dropping it would hide the only name there.
TEST(PngText, BadCrcIsGivenAndMarked) {
  const PngTextEvidence evidence = read(fixture("bad_crc.png"));
  ASSERT_EQ(describe(evidence), std::vector<std::string>{"tEXt Software=Broken Writer 1"});
  EXPECT_FALSE(evidence.programs[0].crcMatches);
  EXPECT_TRUE(hasNote(evidence, "CRC does not match"));
  EXPECT_TRUE(evidence.reachedEnd);
}

// Lengths that run past the end, however large, stop the walk there.
TEST(PngText, LengthsPastTheEnd) {
  const std::string good = chunk("tEXt", std::string("Software\0A", 10));
  for (uint32_t length : {11u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    const std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + good + bigEndian(length) + "tEXtSoftware";
    const PngTextEvidence evidence = read(file);
    EXPECT_EQ(describe(evidence), std::vector<std::string>{"tEXt Software=A"});
    EXPECT_TRUE(hasNote(evidence, "runs past the end"));
  }
}

namespace {

// A zlib stream of `copies` MiB of zero bytes, built from one flushed MiB repeated, so that a stream
// of gigabytes costs only its compressed size to make.
std::string zerosStream(uint32_t copies) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0');
  std::string segment(deflateBound(&stream, zeros.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = reinterpret_cast<Bytef*>(&segment[0]);
  stream.avail_out = static_cast<uInt>(segment.size());
  // A full flush leaves nothing of the history, so each segment inflates alone to the same MiB.
  deflate(&stream, Z_FULL_FLUSH);
  segment.resize(segment.size() - stream.avail_out);
  deflateEnd(&stream);
  std::string out("\x78\xda", 2);
  out.reserve(out.size() + segment.size() * copies + 8);
  for (uint32_t i = 0; i < copies; ++i) out += segment;
  out += std::string("\x03\x00", 2);  // an empty final block
  const uint64_t total = uint64_t(copies) << 20;
  return out + bigEndian(static_cast<uint32_t>((total % 65521) << 16 | 1));  // the Adler-32 of zeros
}

}  // namespace

// A compressed text that inflates to 4 GiB is inflated no further than the most kept of one chunk.
TEST(PngText, CompressedTextIsInflatedOnlyToTheLimit) {
  const std::string bomb = zerosStream(4096);
  ASSERT_LT(bomb.size(), 8u << 20);
  const std::string file = png(chunk("zTXt", std::string("Software\0\0", 10) + bomb) +
                               chunk("iTXt", std::string("Software\0\1\0\0\0", 13) + bomb));
  const PngTextEvidence evidence = read(file);
  ASSERT_EQ(evidence.programs.size(), 2u);
  for (const PngProgramText& p : evidence.programs) {
    EXPECT_EQ(p.text.size(), Limits::pngTextBytes);
    EXPECT_TRUE(p.cut);
    EXPECT_FALSE(p.textUnreadable);
  }
  EXPECT_TRUE(hasNote(evidence, "cut at 64 KiB"));
  EXPECT_TRUE(evidence.reachedEnd);
}

// A stored text longer than the limit is cut too; UTF-8 is cut before a character, never inside one.
TEST(PngText, LongTextsAreCut) {
  const std::string latin1(Limits::pngTextBytes + 5, '\xe9');
  std::string utf8(Limits::pngTextBytes - 1, 'a');
  utf8 += "\xe4\xb8\xad\xe4\xb8\xad";
  const std::string exact(Limits::pngTextBytes, 'b');
  const PngTextEvidence evidence = read(png(chunk("tEXt", "Software" + std::string(1, '\0') + latin1) +
                                            chunk("iTXt", std::string("Software\0\0\0\0\0", 13) + utf8) +
                                            chunk("tEXt", "Software" + std::string(1, '\0') + exact)));
  ASSERT_EQ(evidence.programs.size(), 3u);
  EXPECT_TRUE(evidence.programs[0].cut);
  EXPECT_EQ(evidence.programs[0].text.size(), 2 * Limits::pngTextBytes);  // each Latin-1 byte as two
  EXPECT_TRUE(evidence.programs[1].cut);
  EXPECT_EQ(evidence.programs[1].text, std::string(Limits::pngTextBytes - 1, 'a'));
  EXPECT_FALSE(evidence.programs[2].cut);
  EXPECT_EQ(evidence.programs[2].text, exact);
}

// 20,000 tiny chunks: the walk goes through them all; program texts past the first 100 are counted.
TEST(PngText, ManyTinyChunks) {
  std::string manyPrograms, manyOthers;
  for (int i = 0; i < 20000; ++i) {
    manyPrograms += chunk("tEXt", std::string("Software\0W", 10));
    manyOthers += chunk("prVt", "");
  }
  const PngTextEvidence programs = read(png(manyPrograms));
  EXPECT_EQ(programs.programs.size(), Limits::pngProgramTextsListed);
  EXPECT_EQ(programs.programs.notListed(), 20000 - Limits::pngProgramTextsListed);
  EXPECT_EQ(programs.textChunks, 20000u);
  EXPECT_TRUE(programs.reachedEnd);

  const PngTextEvidence others = read(png(manyOthers + chunk("tEXt", std::string("Software\0Last", 13))));
  EXPECT_EQ(describe(others), std::vector<std::string>{"tEXt Software=Last"});
  EXPECT_TRUE(others.reachedEnd);
}

// Broken chunks by the thousand give at most so many notes, the rest counted.
TEST(PngText, NotesAreBounded) {
  std::string broken;
  for (int i = 0; i < 5000; ++i) broken += chunk("tEXt", "Software");
  const PngTextEvidence evidence = read(png(broken));
  EXPECT_EQ(evidence.notes.size(), Limits::pngProblemsListed);
  EXPECT_EQ(evidence.notes.notListed(), 5000 - Limits::pngProblemsListed);
}

// A keyword is at most 79 bytes: a zero byte further on does not end one, so a chunk of a long run
// of bytes is noted, not searched to its end.
TEST(PngText, KeywordLongerThanAllowed) {
  const PngTextEvidence evidence = read(png(chunk("tEXt", std::string(80, 'k') + '\0' + "text")));
  EXPECT_TRUE(evidence.programs.empty());
  EXPECT_TRUE(hasNote(evidence, "keyword without its zero byte"));
}

// The real PNGs of tests/e2e/real_pictures.tsv (fetched from Debian's packages into
// build/real-pictures): what `exiftool -j -a -PNG:all` reads of a program from their text chunks
// (Software, ExifSoftware, TiffSoftware, XmpCreatorTool) is what they give, and each holds its XMP
// packet in an iTXt chunk, read elsewhere.
TEST(PngText, RealPicturesAgreeWithExifTool) {
  struct Case {
    const char* file;
    std::vector<std::string> programs;  // as ExifTool 12.57 reads them
  };
  const Case cases[] = {
      {"ps-njoy-icon.png", {"tEXt Software=Adobe ImageReady"}},
      {"gimp-openmpt-icon.png", {}},
      {"inkscape-pdbfixer-logo.png", {}},
      {"ps-deepin-calculator.png", {}},
      {"ps-deepin-calendar-cn.png", {}},
      {"ps-deepin-calendar-tw.png", {}},
      {"ps-deepin-installer-run.png", {}},
      {"ps-puzzle-piece1-l-t.png", {}},
      {"ps-puzzle-piece1.png", {}},
      {"ps-puzzle-table.png", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = readFile(std::string(RETUSCAN_REAL_PICTURES) + "/" + c.file);
    if (bytes.empty()) GTEST_SKIP() << "the real pictures are not fetched (scripts/fetch-real-pictures.sh)";
    const PngTextEvidence evidence = read(bytes);
    EXPECT_EQ(describe(evidence), c.programs);
    EXPECT_TRUE(evidence.xmpOffset.has_value());
    EXPECT_FALSE(evidence.exifOffset.has_value());
    EXPECT_TRUE(evidence.reachedEnd);
    EXPECT_TRUE(evidence.notes.empty());
  }
}

namespace {

// A profile as ImageMagick codes it: "\n<name>\n<length>\n", then hex digits in lines of 72.
std::string rawProfile(const std::string& name, const std::string& bytes, size_t declared) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "\n" + name + "\n" + std::string(8 - std::to_string(declared).size(), ' ') + std::to_string(declared) + "\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    text += digits[static_cast<unsigned char>(bytes[i]) & 15];
    if (i % 36 == 35) text += '\n';
  }
  return text + "\n";
}

std::string compressed(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

const std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string(60, '\x11');

}  // namespace

// The TIFF block of a hex-coded Exif profile, as ExifTool takes it: where no "Exif\0\0" comes first
// (Exiv2 reads those), from the first such chunk, past one that holds something else; and apart, for
// the camera, the first that follows "Exif\0\0".
TEST(PngText, HexCodedExifProfilesGiveTheirTiffBlock) {
  const std::string zTXt = "Raw profile type APP1" + std::string(2, '\0');
  const std::string exifText = "Raw profile type exif" + std::string(1, '\0');
  const std::string xmp = "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + "<x:xmpmeta/>";
  struct Case {
    const char* name;
    std::string chunks;
    std::string tiff;  // the block given, empty for none
    std::string headed = {};  // the block given after "Exif\0\0"
  };
  const std::vector<Case> cases = {
      {"zTXt APP1", chunk("zTXt", zTXt + compressed(rawProfile("app1", tiff, tiff.size()))), tiff},
      {"tEXt exif, upper-case digits", [&] {
         std::string text = rawProfile("exif", tiff, tiff.size());
         for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return chunk("tEXt", exifText + text);
       }(), tiff},
      {"a declared length shorter than the digits", chunk("tEXt", exifText + rawProfile("exif", tiff, 20)), tiff.substr(0, 20)},
      {"Exif's header first, which Exiv2 reads",
       chunk("zTXt", zTXt + compressed(rawProfile("app1", std::string("Exif\0\0", 6) + tiff, tiff.size() + 6))), "", tiff},
      {"Exif's header first, then a block without it",
       chunk("tEXt", exifText + rawProfile("exif", std::string("Exif\0\0", 6) + tiff.substr(0, 30), 36)) +
           chunk("zTXt", zTXt + compressed(rawProfile("app1", tiff, tiff.size()))),
       tiff, tiff.substr(0, 30)},
      {"Exif's header before no TIFF block", chunk("tEXt", exifText + rawProfile("exif", std::string("Exif\0\0", 6) + xmp, 6 + xmp.size())),
       ""},
      {"XMP under APP1, then Exif",
       chunk("zTXt", zTXt + compressed(rawProfile("app1", xmp, xmp.size()))) +
           chunk("zTXt", zTXt + compressed(rawProfile("app1", tiff, tiff.size()))), tiff},
      {"text without the profile's lines", chunk("tEXt", exifText + "49492a00"), ""},
      {"an iTXt chunk, which ImageMagick never writes", chunk("iTXt", zTXt + std::string(2, '\0') + rawProfile("app1", tiff, tiff.size())), ""},
      {"compressed text that does not inflate", chunk("zTXt", zTXt + "not zlib"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PngTextEvidence evidence = read(png(c.chunks));
    EXPECT_EQ(evidence.rawExif, c.tiff);
    EXPECT_EQ(evidence.rawExifOffset.has_value(), !c.tiff.empty());
    EXPECT_EQ(evidence.headedRawExif, c.headed);
    EXPECT_TRUE(evidence.programs.empty());
  }
}
