#include "scanner/evidence/FileEvidence.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "scanner/Limits.h"
#include "scanner/container/BmffItems.h"
#include "scanner/container/FileKinds.h"
#include "scanner/container/WebpChunks.h"
#include "scanner/verdict/LabelText.h"
#include "scanner/evidence/CameraClaim.h"
#include "scanner/evidence/EncoderSignatures.h"
#include "scanner/evidence/ExifCamera.h"
#include "scanner/evidence/IjgQuality.h"
#include "scanner/evidence/JpegAppSegments.h"
#include "scanner/evidence/JpegStructure.h"
#include "scanner/evidence/PngText.h"
#include "scanner/evidence/ProgramRoles.h"
#include "scanner/text/Folded.h"
#include "values/ByteReader.h"

namespace {

BytesRef bytesOf(std::string_view bytes) {
  return BytesRef(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// A program's name without the padding that fixed-width fields give it; the detail keeps it as written.
Evidence piece(EvidenceKind kind, std::optional<std::string> program, std::string detail,
               std::optional<int> quality = std::nullopt, std::string when = {}) {
  Evidence e;
  e.kind = kind;
  if (program) {
    const std::string_view name = withoutPadding(*program);
    if (name.size() != program->size() && !name.empty()) detail += ", as written \"" + *program + "\"";
    if (!name.empty()) e.program = std::string(name);
  }
  e.detail = std::move(detail);
  e.quality = quality;
  e.when = std::move(when);
  return e;
}

void addTrace(const Verdict& verdict, std::vector<Evidence>& pieces) {
  if (!verdict.trace()) return;
  const std::string tool = utf8FromLabelBytes(verdict.tool);
  pieces.push_back(piece(EvidenceKind::trace, tool.empty() ? std::nullopt : std::optional<std::string>(tool),
                         "softwareAgent= at byte " + std::to_string(verdict.position), std::nullopt,
                         utf8FromLabelBytes(verdict.time)));
}

void addHistory(const FileMetadata& metadata, std::vector<Evidence>& pieces) {
  for (const HistoryEvent& event : metadata.events) {
    if (event.softwareAgent.empty()) continue;
    std::string detail = "XMP history softwareAgent";
    if (!event.action.empty()) detail += ", " + event.action;
    pieces.push_back(piece(EvidenceKind::history, event.softwareAgent, detail, std::nullopt, event.when));
  }
}

Evidence withBasis(Evidence e, EvidenceBasis basis) {
  e.basis = basis;
  return e;
}

// The camera as its Exif names it: the model, after the make where the model does not hold it.
std::optional<std::string> cameraName(const ExifCamera& camera) {
  const std::string make(withoutPadding(camera.make)), model(withoutPadding(camera.model));
  if (model.empty()) return make.empty() ? std::nullopt : std::optional<std::string>(make);
  const std::string makeWord = make.substr(0, make.find(' '));
  std::string foldedModel = model, foldedMake = makeWord;
  for (std::string* text : {&foldedModel, &foldedMake})
    for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (makeWord.empty() || foldedModel.find(foldedMake) != std::string::npos) return model;
  return make + " " + model;
}

// The fields of one block, each dated as its block dates it; the Exif block's with the camera that it
// names first, its Software dated by the Exif DateTime.
void addFields(const FileMetadata& metadata, MetadataBlock block, std::vector<Evidence>& pieces,
               const ExifCamera* camera = nullptr) {
  if (camera && cameraName(*camera)) {
    Evidence device = withBasis(piece(EvidenceKind::metadata, cameraName(*camera), "Exif Make, Model"), EvidenceBasis::camera);
    device.role = ProgramRole::device;
    pieces.push_back(std::move(device));
  }
  for (const ProgramField& field : metadata.fields) {
    if (field.block != block) continue;
    Evidence e = piece(EvidenceKind::metadata, field.program, field.detail, std::nullopt, field.when);
    if (camera && (field.detail == "Exif Software" || field.detail == "TIFF Software")) e.when = camera->dateTime;
    pieces.push_back(std::move(e));
  }
}

// Each field that holds the firmware of the camera that the Exif names, as its Exif Software does, or
// as an editor copies it into XMP (GIMP writes it to tiff:Software and CreatorTool): the device's,
// never an editor's.
void markFirmware(const ExifCamera& camera, std::vector<Evidence>& pieces) {
  for (Evidence& e : pieces) {
    if (e.kind != EvidenceKind::metadata || !e.program || e.basis == EvidenceBasis::camera || e.role == ProgramRole::device) continue;
    if (!isFirmware(*e.program, camera.make, camera.model)) continue;
    e.role = ProgramRole::device;
    e.detail += ", the camera's firmware";
  }
}

void addComment(const std::string& comment, size_t length, std::vector<Evidence>& pieces) {
  const std::optional<CommentWriter> writer = commentWriter(comment);
  if (!writer) return;
  std::string detail = "JPEG comment \"" + writer->phrase + "\"";
  if (!writer->asWritten.empty()) detail += ", as written \"" + writer->asWritten + "\"";
  if (length > comment.size())
    detail += ", cut at " + std::to_string(comment.size()) + " of " + std::to_string(length) + " bytes";
  pieces.push_back(piece(EvidenceKind::metadata, writer->program, detail));
}

std::string samplingOf(const JpegFrame& frame) {
  std::string text;
  for (const JpegComponent& c : frame.components) {
    if (!text.empty()) text += ',';
    text += std::to_string(c.horizontalSampling) + "x" + std::to_string(c.verticalSampling);
  }
  return text;
}

// What the frame, the Huffman tables, the restart interval and the application segments show, in one
// line: facts of the encoder that name no program alone.
std::string jpegShape(const JpegStructure& jpeg) {
  std::string shape = "JPEG ";
  const bool arithmetic = jpeg.frame && isArithmeticCoding(jpeg.frame->type);
  if (!jpeg.frame) {
    shape += jpeg.invalidFrame ? "without a valid frame header" : "without a frame header";
  } else {
    const JpegFrame& frame = *jpeg.frame;
    static const char* const arithmeticProcesses[] = {"extended", "progressive", "lossless", "", "differential extended",
                                                      "differential progressive", "differential lossless"};
    shape += frame.type == 0 ? "baseline" : frame.type == 1 ? "extended" : frame.type == 2 ? "progressive"
                                                                          : "SOF" + std::to_string(frame.type);
    if (arithmetic) shape += std::string(" (") + arithmeticProcesses[frame.type - 9] + ", arithmetic coding)";
    shape += ", " + std::to_string(frame.precision) + "-bit, sampling " + samplingOf(frame);
  }
  const bool anyHuffman = !jpeg.huffmanTables.empty();
  const bool allStandard = std::all_of(jpeg.huffmanTables.begin(), jpeg.huffmanTables.end(),
                                       [](const HuffmanTableInfo& t) { return t.standard != StandardHuffman::none; });
  // An arithmetic coder needs no Huffman tables: its own are the conditioning of a DAC segment, or
  // the standard's defaults where there is none.
  if (arithmetic)
    shape += jpeg.conditioningTables ? ", arithmetic conditioning tables (DAC)" : ", default arithmetic conditioning (no DAC)";
  if (!arithmetic || anyHuffman)
    shape += !anyHuffman ? ", no Huffman tables" : allStandard ? ", standard Huffman tables" : ", optimised Huffman tables";
  if (!arithmetic && jpeg.conditioningTables) shape += ", arithmetic conditioning tables (DAC) that Huffman coding does not use";
  shape += jpeg.restartInterval && *jpeg.restartInterval != 0 ? ", restart interval " + std::to_string(*jpeg.restartInterval)
                                                               : ", no restart interval";
  static const char* const names[] = {"APP0 JFIF", "APP1 Exif", "APP1 XMP", "APP1 extended XMP", "APP13 Photoshop",
                                      "APP14 Adobe", "APP12 Ducky"};
  std::string segments;
  for (const JpegAppSegment kind : jpeg.appSegments) {
    const char* name = names[static_cast<int>(kind)];
    if (segments.find(name) != std::string::npos) continue;
    segments += segments.empty() ? "" : ", ";
    segments += name;
  }
  // Taggers write APP13 for IPTC alone (0x0404, with its digest 0x0425); any other resource is Photoshop's own.
  if (jpeg.photoshop && std::any_of(jpeg.photoshop->resourceIds.begin(), jpeg.photoshop->resourceIds.end(),
                                    [](uint16_t id) { return id != 0x0404 && id != 0x0425; }))
    segments += ", with Photoshop's own resources";
  shape += segments.empty() ? ", no known application segment" : "; segments " + segments;
  return shape;
}

// Where Exif names a camera, whether the header is still what a camera writes; nothing where it is.
// `known` is what the signature table names for a JPEG's tables.
void addCameraClaim(const ExifCamera& camera, const std::optional<PictureSize>& picture, const std::vector<EncoderName>& known,
                    std::vector<Evidence>& pieces) {
  if (!cameraName(camera)) return;
  const std::optional<std::string> contradiction = cameraClaimContradiction(camera, picture, known);
  if (!contradiction) return;
  Evidence e = withBasis(piece(EvidenceKind::consistency, std::nullopt, *contradiction), EvidenceBasis::shape);
  e.showsEditing = true;
  pieces.push_back(std::move(e));
}

void addEncoder(const JpegStructure& jpeg, std::vector<Evidence>& pieces) {
  const auto stated = [&](const char* detail, int quality) {
    pieces.push_back(withBasis(piece(EvidenceKind::encoder, std::string("Adobe Photoshop"), detail, quality),
                               EvidenceBasis::statedQuality));
  };
  if (jpeg.photoshop && jpeg.photoshop->saveAsLevel)
    stated("Photoshop Save As quality (resource 0x0406), level 0-12", *jpeg.photoshop->saveAsLevel);
  if (jpeg.duckyQuality) stated("Photoshop Save for Web quality (APP12 Ducky), 0-100", static_cast<int>(*jpeg.duckyQuality));
  const QuantTableSet inUse = jpeg.tablesInUse();
  const IjgMatch ijg = matchIjgQuality(inUse);
  const std::vector<EncoderName> known = matchEncoderSignature(inUse);
  const std::optional<IjgRewrite> rewrite = ijg.quality || !known.empty() ? std::nullopt : matchIjgRewrite(inUse);
  const auto tables = [&](std::optional<std::string> program, std::string detail, std::optional<int> quality) {
    pieces.push_back(withBasis(piece(EvidenceKind::encoder, std::move(program), std::move(detail), quality), EvidenceBasis::tables));
  };
  if (ijg.quality) tables(std::string("IJG libjpeg"), ijg.detail, ijg.quality);
  for (const EncoderName& name : known) tables(std::string(name.program), "quantization tables: " + std::string(name.setting), std::nullopt);
  if (rewrite)
    tables(std::string(rewrite->transposed ? "jpegtran" : "IJG libjpeg"), rewrite->detail, rewrite->luminanceQuality);
  if (!ijg.quality && known.empty() && !rewrite) tables(std::nullopt, ijg.detail, std::nullopt);
  pieces.push_back(withBasis(piece(EvidenceKind::encoder, std::nullopt, jpegShape(jpeg)), EvidenceBasis::shape));
  const std::string unread = listedText(jpeg.problems, "; ", [](const std::string& problem) { return problem; });
  if (!unread.empty()) pieces.push_back(piece(EvidenceKind::encoder, std::nullopt, "JPEG not read whole: " + unread));
}

// A JPEG's metadata in segment order: the Exif fields where its Exif segment stands, the XMP fields
// at its XMP segment, IPTC at the Photoshop segment that carries it, each comment where it stands.
void addJpeg(const FileMetadata& metadata, std::string_view head, std::vector<Evidence>& pieces) {
  const JpegStructure jpeg = readJpegStructure(head);
  bool exifGiven = false, xmpGiven = false, iptcGiven = false;
  ExifCamera camera;
  size_t comment = 0;
  ByteReader file(bytesOf(head));
  for (const JpegSegment& segment : jpeg.segments) {
    if (segment.marker == 0xFE) {
      if (comment < jpeg.comments.size()) {
        addComment(jpeg.comments[comment], jpeg.commentLengths[comment], pieces);
        ++comment;
      }
      continue;
    }
    if (segment.marker < 0xE0 || segment.marker > 0xEF || segment.length < 2) continue;
    const std::optional<JpegAppSegment> kind = appSegmentKind(segment.marker, file.slice(segment.offset + 4, segment.length - 2));
    if (kind == JpegAppSegment::exif && !exifGiven) {
      exifGiven = true;
      // The body after "Exif\0\0" is the TIFF block.
      camera =
          segment.length >= 8 ? readExifCamera(ByteReader(bytesOf(head)).slice(segment.offset + 10, segment.length - 8))
                              : ExifCamera();
      addFields(metadata, MetadataBlock::exif, pieces, &camera);
    } else if (kind == JpegAppSegment::xmp && !xmpGiven) {
      xmpGiven = true;
      addFields(metadata, MetadataBlock::xmp, pieces);
    } else if (kind == JpegAppSegment::photoshop && !iptcGiven) {
      iptcGiven = true;
      addFields(metadata, MetadataBlock::iptc, pieces);
    }
  }
  // Fields found where the walk saw no such segment (beyond the segments listed, say) still count.
  if (!exifGiven) addFields(metadata, MetadataBlock::exif, pieces);
  if (!iptcGiven) addFields(metadata, MetadataBlock::iptc, pieces);
  if (!xmpGiven) addFields(metadata, MetadataBlock::xmp, pieces);
  for (; comment < jpeg.comments.size(); ++comment) addComment(jpeg.comments[comment], jpeg.commentLengths[comment], pieces);
  if (jpeg.comments.notListed() != 0)
    pieces.push_back(piece(EvidenceKind::metadata, std::nullopt,
                           "JPEG comments: " + std::to_string(jpeg.comments.notListed()) + " more not read"));
  markFirmware(camera, pieces);
  addEncoder(jpeg, pieces);
  addCameraClaim(camera, jpeg.frame ? std::optional<PictureSize>(PictureSize{jpeg.frame->width, jpeg.frame->height}) : std::nullopt,
                 matchEncoderSignature(jpeg.tablesInUse()), pieces);
}

// Both sides of a size where the header gives both.
std::optional<PictureSize> sizeOf(std::optional<uint32_t> width, std::optional<uint32_t> height, std::string_view source) {
  if (!width || !height) return std::nullopt;
  return PictureSize{*width, *height, source};
}

// A PNG's text chunks where they stand, the Exif fields at its eXIf chunk with the camera that its
// Exif names (the eXIf chunk's, else a hex-coded profile's), and the XMP fields at its XMP chunk;
// IPTC, which Exiv2 takes from a text chunk of its own, after them.
void addPng(const FileMetadata& metadata, std::string_view bytes, const PngChunkPlaces& places,
            std::vector<Evidence>& pieces) {
  PngTextEvidence png = readPngText(bytesOf(bytes));
  const std::string_view exif = !png.exif.empty() ? png.exif : !png.rawExif.empty() ? png.rawExif : png.headedRawExif;
  const ExifCamera camera = readExifCamera(ByteReader(bytesOf(exif)));
  for (PngProgramText& text : png.programs) text.offset = places.inFile(text.offset);
  for (PngTextNote& note : png.notes) note.offset = places.inFile(note.offset);
  for (std::optional<size_t>* offset : {&png.exifOffset, &png.xmpOffset})
    if (*offset) **offset = places.inFile(**offset);
  std::vector<std::pair<size_t, std::vector<Evidence>>> placed;
  for (const PngProgramText& text : png.programs) {
    std::string detail = "PNG " + text.chunkType + " " + text.keyword;
    if (text.cut) detail += ", cut at " + std::to_string(Limits::pngTextBytes) + " bytes";
    if (text.textUnreadable) detail += ", compressed text not read whole";
    if (!text.crcMatches) detail += ", CRC mismatch";
    placed.push_back({text.offset, {piece(EvidenceKind::metadata, text.text, detail)}});
  }
  const size_t end = std::numeric_limits<size_t>::max();  // after every chunk
  for (const auto& [block, offset] : {std::pair<MetadataBlock, std::optional<size_t>>{MetadataBlock::exif, png.exifOffset},
                                      {MetadataBlock::xmp, png.xmpOffset},
                                      {MetadataBlock::iptc, std::nullopt}}) {
    std::vector<Evidence> fields;
    addFields(metadata, block, fields, block == MetadataBlock::exif ? &camera : nullptr);
    if (!fields.empty()) placed.push_back({offset.value_or(end), std::move(fields)});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [offset, fields] : placed) pieces.insert(pieces.end(), fields.begin(), fields.end());
  if (png.programs.notListed() != 0)
    pieces.push_back(piece(EvidenceKind::metadata, std::nullopt,
                           "PNG text chunks naming a program: " + std::to_string(png.programs.notListed()) + " more"));
  const std::string unread =
      listedText(png.notes, "; ", [](const PngTextNote& note) { return note.what + " at byte " + std::to_string(note.offset); });
  if (!unread.empty()) pieces.push_back(piece(EvidenceKind::metadata, std::nullopt, "PNG not read whole: " + unread));
  markFirmware(camera, pieces);
  addCameraClaim(camera, sizeOf(png.width, png.height, "the picture (IHDR)"), {}, pieces);
}

// The Exif, IPTC and XMP fields of a file that does not place them among other pieces, the Exif
// block's with the camera that it names.
void addBlocks(const FileMetadata& metadata, const ExifCamera& camera, std::vector<Evidence>& pieces) {
  addFields(metadata, MetadataBlock::exif, pieces, &camera);
  addFields(metadata, MetadataBlock::iptc, pieces);
  addFields(metadata, MetadataBlock::xmp, pieces);
  markFirmware(camera, pieces);
}

// A TIFF's fields, its first IFD the Exif block, with the camera it names, held against the size of
// the file's first picture where that is the main one.
void addTiff(const FileMetadata& metadata, std::string_view bytes, std::vector<Evidence>& pieces) {
  const ExifCamera camera = readExifCamera(ByteReader(bytesOf(bytes)));
  addBlocks(metadata, camera, pieces);
  if (!camera.firstIsPreview)
    addCameraClaim(camera, sizeOf(camera.imageWidth, camera.imageHeight, "the picture (ImageWidth, ImageLength)"), {}, pieces);
}

std::string_view webpSizeSource(std::string_view fourcc) {
  return fourcc == "VP8X" ? "the picture (VP8X canvas)" : fourcc == "VP8L" ? "the picture (VP8L header)" : "the picture (VP8 frame)";
}

// A WebP's fields, the Exif block's with the camera that its EXIF chunk names, held against the size
// that its first chunk gives.
void addWebp(const FileMetadata& metadata, std::string_view kept, std::vector<Evidence>& pieces) {
  const ExifCamera camera = readExifCamera(ByteReader(bytesOf(webpExifTiff(webpChunkIn(kept, webpExifChunk)))));
  addBlocks(metadata, camera, pieces);
  const std::string_view first = kept.size() >= webpHeaderBytes + webpChunkHeaderBytes ? kept.substr(webpHeaderBytes, 4) : "";
  if (!isWebpPictureChunk(first)) return;
  const std::optional<WebpSize> size = webpPictureSize(first, webpChunkIn(kept, first));
  if (size) addCameraClaim(camera, PictureSize{size->width, size->height, webpSizeSource(first)}, {}, pieces);
}

// A HEIF's fields, the Exif block's with the camera that its Exif item names, as a JPEG's are.
void addHeif(const FileMetadata& metadata, std::vector<Evidence>& pieces) {
  const ExifCamera camera = readExifCamera(ByteReader(bytesOf(metadata.exifTiff)));
  addBlocks(metadata, camera, pieces);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where the writer's settings begin after its name, or the text's end: a word of them ("quality",
// "smoothing") that a value follows ("quality = 90", "Quality: 75", "quality 85"), or "default
// quality", with the commas, spaces and brackets before it. gd writes "gd-jpeg v1.0 (using IJG JPEG
// v80), quality = 90" or "..., default quality", XV "XV Version 3.10a  Rev: 12/29/94  Quality = 75,
// Smoothing = 0".
size_t settingsStart(std::string_view named) {
  for (size_t at = 1; at < named.size(); ++at) {
    const char before = named[at - 1];
    if (before != ' ' && before != ',' && before != '(' && before != ';') continue;
    const std::string_view rest = named.substr(at);
    bool settings = startsFolded(rest, "default quality");
    for (const std::string_view word : {"quality", "smoothing"}) {
      if (settings || !startsFolded(rest, word)) continue;
      const size_t value = rest.find_first_not_of(" =:", word.size());
      settings = value != std::string_view::npos && value > word.size() && isDigit(rest[value]);
    }
    if (!settings) continue;
    const size_t kept = named.substr(0, at).find_last_not_of(" ,(;");
    return kept == std::string_view::npos ? 0 : kept + 1;
  }
  return named.size();
}

}  // namespace

std::optional<CommentWriter> commentWriter(std::string_view comment) {
  // The phrases by which writers sign their comments: gd's "CREATOR: gd-jpeg v1.0 (using IJG JPEG v80),
  // quality = 90", GIMP's "Created with GIMP", and the like.
  static const std::string_view phrases[] = {"CREATOR:", "Created with", "Created by", "File written by", "Written by",
                                             "Generated by", "Made with", "Optimized by", "Processed by", "Edited with",
                                             "Saved with", "Saved by", "Encoded by", "Converted by", "Produced by"};
  const std::string_view text = withoutPadding(comment);
  for (const std::string_view phrase : phrases) {
    if (!startsFolded(text, phrase)) continue;
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const std::string_view named = line.substr(phrase.size());
    const std::string_view program = withoutPadding(named.substr(0, settingsStart(named)));
    if (program.empty()) return std::nullopt;
    CommentWriter writer{std::string(program), std::string(phrase), {}};
    if (program != withoutPadding(named)) writer.asWritten = std::string(line);
    return writer;
  }
  return std::nullopt;
}

std::vector<Evidence> evidenceOf(const Verdict& verdict, const FileMetadata& metadata, std::string_view bytes,
                                 BytesRead read, const PngChunkPlaces& places) {
  std::vector<Evidence> pieces;
  addTrace(verdict, pieces);
  addHistory(metadata, pieces);
  if (read == BytesRead::jpegHead) {
    addJpeg(metadata, bytes, pieces);
  } else if ((read == BytesRead::whole || read == BytesRead::pngChunks) && isPng(bytes)) {
    addPng(metadata, bytes, places, pieces);
  } else if (read == BytesRead::whole && isHeif(bytes)) {
    addHeif(metadata, pieces);
  } else if (read == BytesRead::whole && isTiff(bytes)) {
    addTiff(metadata, bytes, pieces);
  } else if (read == BytesRead::webpChunks) {
    addWebp(metadata, bytes, pieces);
  } else {
    addBlocks(metadata, ExifCamera(), pieces);
  }
  if (!metadata.error.empty() && verdict.status == ReadStatus::read)
    pieces.push_back(piece(EvidenceKind::metadata, std::nullopt, "metadata not read whole: " + metadata.error));
  return withoutRepeats(pieces);
}
