// The placeholder picture as a file: its PNG structure and the XMP packet that the identify button finds at start.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "AssetFile.h"
#include "AssetReader.h"
#include "PngReading.h"

namespace {

const std::string toolName = "Adobe Photoshop CC (Windows)";
const std::string stamp = "2018-09-10T12:20:35+08:00";
// 请将图片拖入这里, in UTF-8 as the packet stores it
const std::string promptUtf8 = "\xE8\xAF\xB7\xE5\xB0\x86\xE5\x9B\xBE\xE7\x89\x87\xE6\x8B\x96\xE5\x85\xA5\xE8\xBF\x99\xE9\x87\x8C";

// Loads the file once and shares it between the tests through static pointers. The tests must
// leave the three objects unchanged, or the result of one would depend on which ran before it.
class PlaceholderPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes = new std::vector<std::uint8_t>(readAssetFile("placeholder.png"));
    contents = new std::string(bytes->begin(), bytes->end());
    // The reader is a temporary, which is fine because the chunk list holds copied type names and
    // offsets, no pointers into the reader.
    layout = new PngChunkList(readPngChunks(AssetReader(*bytes)));
  }
  static void TearDownTestSuite() {
    delete layout;
    delete contents;
    delete bytes;
  }

  // A picture with too few chunks raises an exception, which fails the test, instead of indexing
  // past the vector.
  const PngChunk& chunk(std::size_t index) const {
    if (index >= layout->chunks.size()) throw std::out_of_range("no chunk " + std::to_string(index));
    return layout->chunks[index];
  }
  // The reader only refers to *bytes, so making one per call copies no file data; it must not be
  // used after TearDownTestSuite.
  AssetReader reader() const { return AssetReader(*bytes); }

  // The iTXt text after keyword, flags, language tag and translated keyword, or empty when they are malformed.
  std::string xmpPacket() const {
    // Relies on the iTXt chunk being third, the order that
    // HoldsExactlyTheFiveChunksInOrderWithValidCrcs checks.
    const PngChunk& itxt = chunk(2);
    const std::string data = reader().text(itxt.dataAt, itxt.length);
    // The length 18 is given so that the NUL after the 17-character keyword is kept. The four NULs
    // that follow are the compression flag, the compression method, and the terminators of the
    // empty language tag and the empty translated keyword: 22 bytes in all.
    const std::string fields = std::string("XML:com.adobe.xmp\0", 18) + std::string(4, '\0');
    // Data shorter than the 22 bytes compares unequal as well, so substr never starts past the
    // end.
    return data.compare(0, fields.size(), fields) == 0 ? data.substr(fields.size()) : std::string();
  }

  static std::vector<std::uint8_t>* bytes;
  static std::string* contents;  // the same bytes, for searching
  static PngChunkList* layout;
};
std::vector<std::uint8_t>* PlaceholderPicture::bytes;
std::string* PlaceholderPicture::contents;
PngChunkList* PlaceholderPicture::layout;

TEST_F(PlaceholderPicture, HasTheShippedSizeAndEndsAtIend) {
  // An exact size: any edit of the picture that adds or removes a byte has to update this number,
  // and probably the marker positions below.
  EXPECT_EQ(bytes->size(), 76258u);
  EXPECT_EQ(layout->end, bytes->size()) << "bytes after IEND, or IEND missing";
}

TEST_F(PlaceholderPicture, HoldsExactlyTheFiveChunksInOrderWithValidCrcs) {
  const std::vector<std::string> expected = {"IHDR", "pHYs", "iTXt", "IDAT", "IEND"};
  std::vector<std::string> types;
  for (const PngChunk& c : layout->chunks) {
    types.push_back(c.type);
    // EXPECT rather than ASSERT, so that every chunk with a wrong CRC is named in one run.
    EXPECT_TRUE(c.crcMatches) << c.type;
  }
  EXPECT_EQ(types, expected);
  EXPECT_EQ(chunk(4).length, 0u);
}

TEST_F(PlaceholderPicture, HeaderDescribesANonInterlaced16BitRgbImage) {
  const PngChunk& ihdr = chunk(0);
  // Width and height take 4 bytes each and the five settings one each: 13. Checked first, since
  // the reads below would otherwise run into the bytes after the chunk's data.
  ASSERT_EQ(ihdr.length, 13u);
  const AssetReader r = reader();
  EXPECT_EQ(r.be32(ihdr.dataAt), 160u);
  EXPECT_EQ(r.be32(ihdr.dataAt + 4), 220u);
  EXPECT_EQ(r.u8(ihdr.dataAt + 8), 16) << "bit depth";
  EXPECT_EQ(r.u8(ihdr.dataAt + 9), 2) << "colour type";
  EXPECT_EQ(r.u8(ihdr.dataAt + 10), 0) << "compression";
  EXPECT_EQ(r.u8(ihdr.dataAt + 11), 0) << "filter method";
  EXPECT_EQ(r.u8(ihdr.dataAt + 12), 0) << "interlace";
}

TEST_F(PlaceholderPicture, PhysicalSizeIs300DotsPerInch) {
  const PngChunk& phys = chunk(1);
  ASSERT_EQ(phys.length, 9u);
  const AssetReader r = reader();
  // pHYs counts pixels per metre: 300 / 0.0254 = 11811.02, rounded to 11811. Both axes must agree.
  EXPECT_EQ(r.be32(phys.dataAt), 11811u);
  EXPECT_EQ(r.be32(phys.dataAt + 4), 11811u);
  EXPECT_EQ(r.u8(phys.dataAt + 8), 1) << "unit: metre";
}

TEST_F(PlaceholderPicture, XmpTextIsUncompressedWithEmptyLanguageAndTranslatedKeyword) {
  EXPECT_FALSE(xmpPacket().empty()) << "keyword, compression flag and method, or the two empty fields differ";
}

TEST_F(PlaceholderPicture, FirstAgentMarkerIsAtByte1238AndQuotesTheTool) {
  const std::size_t marker = contents->find("softwareAgent=");
  ASSERT_NE(marker, std::string::npos);
  // find counts from 0, so the marker's own offset is 1237.
  EXPECT_EQ(marker + 1, 1238u) << "1-based position";
  // 14 is the length of softwareAgent=, so the comparison starts at the opening quote; the 2 added
  // to the name's length covers both quotes.
  EXPECT_EQ(contents->compare(marker + 14, toolName.size() + 2, '"' + toolName + '"'), 0);
}

// In each history entry the time stands before the agent. Searching on from the first agent
// therefore skips the created entry's time and reaches that of the saved entry.
TEST_F(PlaceholderPicture, SecondEntrysTimeClosesWithinTheScannedStretch) {
  const std::size_t marker = contents->find("softwareAgent=");
  ASSERT_NE(marker, std::string::npos);
  // What the identification sees: 300 bytes from the marker, the first quoted when= value in them.
  const std::string scanned = contents->substr(marker, 300);
  ASSERT_EQ(scanned.find('\0'), std::string::npos);
  const std::size_t when = scanned.find("when=\"");
  ASSERT_NE(when, std::string::npos);
  // 6 is the length of when=" so the search starts at the value's first character. The value is 25
  // characters long: with when= at 146 it begins at 152 and its closing quote is at 177, well
  // inside the 300 bytes.
  const std::size_t closingQuote = scanned.find('"', when + 6);
  EXPECT_EQ(closingQuote, 177u);
  EXPECT_EQ(scanned.substr(when + 6, closingQuote - when - 6), stamp);
  // Also fails when the saved action is absent from the stretch, since npos is larger than any
  // position.
  EXPECT_LT(scanned.find("stEvt:action=\"saved\""), when) << "the time must be the saved entry's";
}

TEST_F(PlaceholderPicture, PacketIsOneLineWithSingleSpacesBetweenElements) {
  const std::string packet = xmpPacket();
  ASSERT_FALSE(packet.empty());
  EXPECT_EQ(packet.find_first_of("\r\n\t"), std::string::npos);
  // Each closing bracket but the last must be followed by one space and an opening bracket. Two
  // spaces, or text between elements, fail the comparison.
  for (std::size_t at = packet.find('>'); at != std::string::npos; at = packet.find('>', at + 1)) {
    // The last bracket has nothing after it. Leaving here also keeps at + 1 within the packet for
    // the comparison below.
    if (at + 1 == packet.size()) break;
    EXPECT_EQ(packet.compare(at + 1, 2, " <"), 0) << "after the element ending at " << at;
  }
  EXPECT_EQ(packet.back(), '>');
}

TEST_F(PlaceholderPicture, PacketHoldsItsPartsInOrder) {
  // Only the fixed text is listed. Whatever varies, such as the identifiers after xmp.iid: and
  // xmp.did:, falls in the gaps that the search skips.
  const std::vector<std::string> parts = {
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?> ",
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"",
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
      "<rdf:Description ",
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"",
      " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"",
      " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"",
      " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"",
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"",
      " xmp:CreatorTool=\"" + toolName + "\"",
      " xmp:CreateDate=\"" + stamp + "\"",
      " xmp:MetadataDate=\"" + stamp + "\"",
      " xmp:ModifyDate=\"" + stamp + "\"",
      " xmpMM:InstanceID=\"xmp.iid:",
      " xmpMM:DocumentID=\"xmp.did:",
      " xmpMM:OriginalDocumentID=\"xmp.did:",
      " photoshop:ColorMode=\"3\"",
      " photoshop:ICCProfile=\"sRGB IEC61966-2.1\"",
      " dc:format=\"image/png\">",
      " <xmpMM:History> <rdf:Seq> ",
      "<rdf:li stEvt:action=\"created\" stEvt:instanceID=\"xmp.iid:",
      " stEvt:when=\"" + stamp + "\" stEvt:softwareAgent=\"" + toolName + "\"/> ",
      "<rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"xmp.iid:",
      " stEvt:when=\"" + stamp + "\" stEvt:softwareAgent=\"" + toolName + "\" stEvt:changed=\"/\"/> ",
      "</rdf:Seq> </xmpMM:History> <photoshop:TextLayers> ",
      "<rdf:li photoshop:LayerName=\"" + promptUtf8 + "\" photoshop:LayerText=\"" + promptUtf8 + "\"/> ",
      "</photoshop:TextLayers> </rdf:Description> </rdf:RDF> </x:xmpmeta> <?xpacket end=\"r\"?>",
  };
  const std::string packet = xmpPacket();
  // The search below would accept the header anywhere, so its place at the very start is checked
  // on its own.
  ASSERT_EQ(packet.compare(0, parts.front().size(), parts.front()), 0) << "packet header";
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = packet.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part;
    // Continuing after the match means that no text counts twice: the repeated time and tool name
    // must each be found again for the next part that quotes them.
    at = found + part.size();
  }
  EXPECT_EQ(at, packet.size()) << "the trailer must end the packet";
}

TEST_F(PlaceholderPicture, IdentifiersAreUuids) {
  const std::string packet = xmpPacket();
  const std::vector<std::string> prefixes = {"xmpMM:InstanceID=\"xmp.iid:", "xmpMM:DocumentID=\"xmp.did:",
                                             "xmpMM:OriginalDocumentID=\"xmp.did:", "stEvt:instanceID=\"xmp.iid:"};
  // The DocumentID prefix does not match inside OriginalDocumentID, because the text right after
  // xmpMM: differs. The last prefix occurs in both history entries, hence the inner loop.
  for (const std::string& prefix : prefixes) {
    int seen = 0;
    for (std::size_t at = packet.find(prefix); at != std::string::npos; at = packet.find(prefix, at + 1), ++seen) {
      // 36 characters of identifier plus the closing quote, which proves that the identifier is
      // not longer.
      const std::string id = packet.substr(at + prefix.size(), 37);
      ASSERT_EQ(id.size(), 37u) << prefix;
      for (std::size_t i = 0; i < 36; ++i) {
        // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // above 0x7F can be.
        EXPECT_TRUE(dash ? id[i] == '-' : std::isxdigit(static_cast<unsigned char>(id[i])) != 0) << prefix << id;
      }
      EXPECT_EQ(id[36], '"') << prefix << id;
    }
    // Without this, a prefix that is missing altogether would pass, as the loop above would never
    // run.
    EXPECT_GT(seen, 0) << prefix;
  }
}

}  // namespace
