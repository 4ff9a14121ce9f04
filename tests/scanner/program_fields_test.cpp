// Every line of the table of fields that name a program reaches a row, through whatever stands
// between the file and the reader of its block (the XMP cutter above all), and the field reference
// lists it: a field added to the table needs no other edit, and one that did would fail here.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scanner/metadata/HistoryPacket.h"
#include "scanner/metadata/ProgramFields.h"
#include "scanner/scan/DeepScan.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The field reference's list of the metadata fields, within the parentheses after the kind's name,
// its line breaks and indents as single spaces.
std::string listedMetadataFields() {
  std::string reference;
  for (const char c : fileBytes(RETUSCAN_FIELD_REFERENCE)) {
    const char same = c == '\n' ? ' ' : c;
    if (same != ' ' || reference.empty() || reference.back() != ' ') reference += same;
  }
  const std::string opening = "\"metadata\" (";
  const size_t start = reference.find(opening);
  if (start == std::string::npos) return {};
  size_t depth = 1, end = start + opening.size();
  for (; end < reference.size() && depth > 0; ++end) depth += reference[end] == '(' ? 1 : reference[end] == ')' ? -1 : 0;
  return depth == 0 ? reference.substr(start + opening.size(), end - 1 - start - opening.size()) : std::string();
}

std::string_view placeName(FieldPlace place) {
  switch (place) {
    case FieldPlace::exif: return "Exif";
    case FieldPlace::iptc: return "IPTC";
    case FieldPlace::xmp: return "XMP";
    case FieldPlace::pngText: return "PNG";
  }
  return {};
}

// The part of the list that names a place's fields: from the place's name to the next place's.
std::string_view partFor(std::string_view listed, FieldPlace place) {
  const std::string name = std::string(placeName(place)) + " ";
  const size_t at = listed.rfind(name, 0) == 0 ? 0 : listed.find(", " + name);
  if (at == std::string_view::npos) return {};
  size_t end = listed.size();
  for (const FieldPlace other : {FieldPlace::exif, FieldPlace::iptc, FieldPlace::xmp, FieldPlace::pngText}) {
    const size_t next = listed.find(", " + std::string(placeName(other)) + " ", at + 1);
    if (other != place && next != std::string_view::npos) end = std::min(end, next);
  }
  return listed.substr(at, end - at);
}

// `words` stand in `text` as whole words.
bool hasWords(std::string_view text, std::string_view words) {
  const auto boundary = [](char c) { return c == ' ' || c == ',' || c == '/' || c == '('; };
  for (size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) {
    const size_t after = at + words.size();
    if ((at == 0 || boundary(text[at - 1])) && (after == text.size() || boundary(text[after]))) return true;
  }
  return false;
}

TEST(ProgramFields, TheFieldReferenceListsEveryField) {
  const std::string listed = listedMetadataFields();
  ASSERT_FALSE(listed.empty()) << "no list of metadata fields in " RETUSCAN_FIELD_REFERENCE;
  for (const ProgramFieldEntry& field : programFields) {
    EXPECT_FALSE(field.listedAs.empty()) << field.key;
    EXPECT_TRUE(hasWords(partFor(listed, field.place), field.listedAs))
        << field.key << ": the reference does not list \"" << field.listedAs << "\" among its " << placeName(field.place)
        << " fields: " << listed;
  }
}

// Both ways XMP writes a simple property, under a prefix of the packet's own; and a property that a
// second description repeats, which the one description of the cut packet holds once, the first.
TEST(ProgramFields, EveryXmpFieldSurvivesTheCutter) {
  for (const ProgramFieldEntry& field : programFields) {
    if (field.place != FieldPlace::xmp) continue;
    const std::string key(field.key), uri(field.xmpNamespace);
    const std::string open = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(xmpNamespaces::rdf) +
                             "\"><rdf:Description rdf:about=\"\" xmlns:q=\"" + uri + "\"";
    const std::string close = "</rdf:RDF></x:xmpmeta>";
    const std::string second = "<rdf:Description rdf:about=\"\" xmlns:q=\"" + uri + "\"><q:" + key + ">Writer 2</q:" + key +
                               "></rdf:Description>";
    for (const std::string& packet : {open + " q:" + key + "=\"Writer 1\"/>" + close,
                                      open + "><q:" + key + ">Writer 1</q:" + key + "></rdf:Description>" + close,
                                      open + " q:" + key + "=\"Writer 1\"/>" + second + close}) {
      std::string cut, reason;
      ASSERT_TRUE(reportedOnly(packet, cut, reason)) << reason;
      Exiv2::XmpData xmp;
      ASSERT_EQ(Exiv2::XmpParser::decode(xmp, cut), 0) << cut;
      const auto kept = std::find_if(xmp.begin(), xmp.end(), [&](const Exiv2::Xmpdatum& datum) {
        return datum.tagName() == key && Exiv2::XmpProperties::ns(datum.groupName()) == uri;
      });
      ASSERT_NE(kept, xmp.end()) << key << " cut from " << packet;
      EXPECT_EQ(kept->toString(), "Writer 1");
    }
  }
}

std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  const auto be32 = [&](uint32_t n) {
    for (const int shift : {24, 16, 8, 0}) out += static_cast<char>(n >> shift & 0xFF);
  };
  be32(static_cast<uint32_t>(data.size()));
  out += type + data;
  be32(static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>((type + data).data()),
                                   static_cast<uInt>(type.size() + data.size()))));
  return out;
}

struct Carried {
  std::string what;  // which line, for the failure
  std::string bytes;
  std::string program, detail;  // the piece the row must give
};

// A file of the fixtures' that carries the field, written into it by Exiv2 or, for a PNG keyword, as
// a text chunk after the header.
std::vector<Carried> filesCarrying(const ProgramFieldEntry& field) {
  const std::string key(field.key), program = "Writer of " + key;
  if (field.place == FieldPlace::pngText) {
    std::string png = fileBytes(std::string(RETUSCAN_EVIDENCE_FIXTURES) + "/png/pillow_plain.png");
    png.insert(8 + 25, chunk("tEXt", key + '\0' + program));  // the signature, then IHDR
    return {{key, png, program, "PNG tEXt " + key}};
  }
  const std::string jpeg = fileBytes(std::string(RETUSCAN_EVIDENCE_FIXTURES) + "/jpeg/baseline-q75.jpg");
  const auto written = [&](const auto& write) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()), static_cast<long>(jpeg.size()));
    image->readMetadata();
    write(*image);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
    return std::string(reinterpret_cast<const char*>(bytes.pData_), static_cast<size_t>(bytes.size_));
  };
  const std::string detail(field.detail);
  switch (field.place) {
    case FieldPlace::exif:
      return {{key, written([&](Exiv2::Image& image) { image.exifData()[key] = program; }), program, detail}};
    case FieldPlace::iptc: {
      std::vector<Carried> files = {{key, written([&](Exiv2::Image& image) { image.iptcData()[key] = program; }), program, detail}};
      if (!field.versionKey.empty())
        files.push_back({key + " with its version", written([&](Exiv2::Image& image) {
                           image.iptcData()[key] = program;
                           image.iptcData()[std::string(field.versionKey)] = "2.1";
                         }),
                         program, detail + ", " + std::string(field.versionDetail) + " 2.1"});
      return files;
    }
    case FieldPlace::xmp: {
      const std::string uri(field.xmpNamespace);
      if (Exiv2::XmpProperties::prefix(uri).empty()) Exiv2::XmpProperties::registerNs(uri, "q");
      const std::string xmpKey = "Xmp." + Exiv2::XmpProperties::prefix(uri) + "." + key;
      return {{key, written([&](Exiv2::Image& image) { image.xmpData()[xmpKey] = program; }), program, detail}};
    }
    case FieldPlace::pngText: break;
  }
  return {};
}

TEST(ProgramFields, EveryFieldReachesTheRowOfAFileCarryingIt) {
  startHistoryReading();
  const std::string path = testing::TempDir() + "program-field";
  for (const ProgramFieldEntry& field : programFields) {
    for (const Carried& file : filesCarrying(field)) {
      std::ofstream(path, std::ios::binary) << file.bytes;
      ScanRow item;
      item.path = nativePath(path);
      Columns columns;
      columns.history = columns.evidence = true;
      ASSERT_TRUE(scanDeeply(item, columns, int64_t{1} << 30)) << file.what;
      EXPECT_EQ(item.metadata.error, "") << file.what;
      const bool given = std::any_of(item.evidence.begin(), item.evidence.end(), [&](const Evidence& e) {
        return e.kind == EvidenceKind::metadata && e.program == file.program && e.detail == file.detail;
      });
      EXPECT_TRUE(given) << file.what << ": no piece \"" << file.detail << "\" naming \"" << file.program << "\"";
    }
  }
  std::remove(path.c_str());
}

}  // namespace

#pragma GCC diagnostic pop
